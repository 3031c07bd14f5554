#include "core/app/AppSetup.h"

#include "core/app/DodiziManager.h"
#include "core/app/Language.h"
#include "core/app/SettingsKeys.h"
#include "platform/Log.h"

bool AppSetup::initializeApp(QString *error)
{
    DodiziManager *manager = DodiziManager::singletonInstance();

    // Start-up configuration and identity.
    manager->parsePathConfig();
    const SharedDictionary &config = manager->dicParseXMLElements();
    manager->setStrAppName(config.string(QString::fromLatin1(PathConfigKeys::kAppName)));
    manager->setStrDeviceType(config.string(QString::fromLatin1(PathConfigKeys::kDeviceType)));
    manager->setStrEmbeddedAppID(config.string(QString::fromLatin1(PathConfigKeys::kAppID)));
    manager->setMultiTenantData(std::nullopt);

    // Data folder and the three settings files.
    QString why;
    if (!manager->setDirectoryPathForDownloadedData(&why)) {
        if (error)
            *error = QStringLiteral("The application cannot store its data (%1). "
                                    "Check that your home folder exists and can be written.")
                         .arg(why);
        return false;
    }
    manager->createSettingsPlistFile();
    manager->createTenantServerConfigPlistFile();
    manager->createTenantModuleConfigPlistFile();

    Language::initializeLocalization();

    manager->setDirectoryPathForUserData();
    manager->setDirectoryPathForDownloadProducts();
    manager->setDirectoryPathForDownloadReaderThemes();
    manager->setDirectoryPathForDownloadCorvel();
    manager->setDirectoryPathForReaderData();
    return true;
}
