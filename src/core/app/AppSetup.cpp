#include "core/app/AppSetup.h"

#include "core/app/AppLog.h"
#include "core/app/CrashReporterSetup.h"
#include "core/app/DodiziManager.h"
#include "core/app/StaleStaging.h"
#include "core/bookshelf/BookshelfManager.h"
#include "core/reader/StatementPush.h"
#include "core/services/SSOLoginData.h"
#include "core/services/SavedCredentials.h"
#include "core/services/WebServices.h"
#include "core/state/DataFolders.h"
#include "core/state/Language.h"
#include "core/state/SettingsKeys.h"
#include "core/ui/KLAlert.h"
#include "platform/MainQueue.h"
#include "platform/PropertyList.h"
#include "platform/Sqlite.h"
#include "platform/Watchdog.h"

#include <QFileInfo>
#include <QGuiApplication>

#include <limits>
#include <memory>

namespace {

std::function<void()> storyboardLoader;
// Held for the rest of the process so that it goes on watching.
std::unique_ptr<Watchdog> watchdog;

const QString kFilterDataFile = QStringLiteral("filterData.json");
const QString kBookshelfDisplayAll = QStringLiteral("All Books");

void loadCachedFilterCategories(DodiziManager *manager)
{
    const QString data = manager->dataDownloadPath();
    if (data.isEmpty())
        return;
    const QString path = data + QLatin1Char('/') + kFilterDataFile;
    if (!QFileInfo::exists(path))
        return;
    // A damaged file gives no categories; the filter service rewrites it after sign-in.
    manager->setDicFilterInfo(PropertyList::readDictionary(path).value_or(QVariantMap()));
}

void startWatchdogFromEnvironment()
{
    const qint64 threshold = AppSetup::watchdogThresholdFromText(qgetenv("WatchdogThresholdValue"));
    // A negative threshold means nothing a watchdog could wait for.
    if (threshold <= 0)
        return;
    watchdog = std::make_unique<Watchdog>(double(threshold));
    qCInfo(lcApp).noquote() << watchdog->description();
}

} // namespace

void AppSetup::tellAlreadyRunning(const QString &applicationFolder, std::function<void()> closed)
{
    // The running application owns the settings: they are read as they are, a damaged file left alone.
    const QString settings =
        DataFolders::dataFolderIn(applicationFolder) + QLatin1Char('/') + QString::fromLatin1(SettingsFiles::kSettings);
    const QString stored = PropertyList::readDictionary(settings)
                               .value_or(QVariantMap())
                               .value(QString::fromLatin1(SettingsKeys::kAppleLanguage))
                               .toString();
    LocalizedStrings::selectTable(stored.isEmpty() ? QStringLiteral("en") : stored);
    KLAlert::displayAlert(
        QGuiApplication::applicationDisplayName(), CustomLocalizedString("ID_ALREADY_RUNNING_NOT_ANSWERING"),
        CustomLocalizedString("ID_ALERT_BUTTON_TITLE_OK"), QString(), [closed = std::move(closed)](int) {
            if (closed)
                closed();
        });
}

void AppSetup::setMainStoryboardLoader(std::function<void()> loader)
{
    storyboardLoader = std::move(loader);
}

bool AppSetup::initializeApp(QString *error)
{
    // The start-up sequence is start-up wherever it runs: its schema upgrade
    // uses the databases here, before any queue touches them.
    const Sqlite::MainThreadAllowance startUp;
    DodiziManager *manager = DodiziManager::singletonInstance();

    // 1. The main storyboard, so every screen finds it.
    if (storyboardLoader)
        storyboardLoader();

    // 2.–4. Start-up configuration, identity and sign-in option switches.
    manager->parsePathConfig();
    const SharedDictionary &config = manager->dicParseXMLElements();
    manager->setStrAppName(config.string(QString::fromLatin1(PathConfigKeys::kAppName)));
    manager->setStrDeviceType(config.string(QString::fromLatin1(PathConfigKeys::kDeviceType)));
    manager->setStrEmbeddedAppID(config.string(QString::fromLatin1(PathConfigKeys::kAppID)));
    manager->setMultiTenantData(std::nullopt);

    // 5. Data folder and the three settings files.
    const Status folder = manager->setDirectoryPathForDownloadedData();
    if (!folder) {
        if (error)
            *error = QStringLiteral("The application cannot store its data (%1). "
                                    "Check that your home folder exists and can be written.")
                         .arg(folder.message());
        return false;
    }
    manager->createSettingsPlistFile();
    manager->createTenantServerConfigPlistFile();
    manager->createTenantModuleConfigPlistFile();

    // 6. Language: no message key is looked up before this.
    Language::initializeLocalization();

    // 7. Content folders.
    manager->setDirectoryPathForUserData();
    manager->setDirectoryPathForDownloadProducts();
    manager->setDirectoryPathForDownloadReaderThemes();
    manager->setDirectoryPathForDownloadCorvel();
    manager->setDirectoryPathForReaderData();
    StaleStaging::removeAtStart();

    // 8. Bookshelf defaults from the stored feature switches.
    const auto bookshelf = BookshelfManager::singletonInstance();
    bookshelf->configureDefaultSortTypeForMultiTenant();
    bookshelf->configureDefaultResourceTypeForMultiTenant();
    bookshelf->setBookShelfDataDisplayMode(kBookshelfDisplayAll);

    // 9. Settings default; a value already there, whatever it is, stays.
    const QString hideKey = QString::fromLatin1(SettingsKeys::kHideTitleAndAuthorInfo);
    if (!manager->dicAppSettings().contains(hideKey)) {
        manager->dicAppSettings().setValue(hideKey, QStringLiteral("0"));
        manager->writeToFilePath(manager->strAppSettingsPath(), manager->dicAppSettings());
    }

    // 10. Endpoint registry from the stored tenant configuration.
    WebServices::singletonInstance()->webServicesConfigurationWithData(std::nullopt);

    // 11. Cached filter categories.
    loadCachedFilterCategories(manager);

    // 12. Single sign-on data, from the keyring on the operations queue.
    SSOLoginData::sharedInstance()->loadSSODataFromSandBox(manager->operationsQueue());

    // 13. Database migrations; may sign the user out for an update.
    manager->updateAppsDatabaseVersionsSchema();

    // 14. No reader database page: the reader database is a plain file that
    // the reader database area opens itself.

    // 15. Crash reporter.
    CrashReporterSetup::setupCrashReporter();

    // 16. Saved user.
    getUserInformationFromUserDefaults();

    // 17. Main-thread watchdog, when the environment asks for one.
    startWatchdogFromEnvironment();

    // 18. Learning-record push.
    StatementPush::start();
    return true;
}

void AppSetup::getUserInformationFromUserDefaults()
{
    DodiziManager *manager = DodiziManager::singletonInstance();
    const QVariant userName =
        manager->dicAppSettings().value(CustomLocalizedString(QStringLiteral("ID_USERDETAIL_USER_NAME")));
    manager->setStrUserName(userName.isValid() ? userName.toString() : QString());
    // Secrets come from the keyring, never from the settings file. A keyring
    // can take seconds to answer, so they are read on the operations queue:
    // the window shows meanwhile, and work queued there later (the sign-in
    // chains, the automatic sign-in after an update) finds them read.
    manager->operationsQueue().async([] {
        SavedCredentials::token();
        SavedCredentials::password();
        // Handed over from memory, which a sign-in or sign-out since the read
        // has already brought up to date; a value set meanwhile stays.
        MainQueue::async([] {
            DodiziManager *manager = DodiziManager::singletonInstance();
            if (manager->strToken().isNull())
                manager->setStrToken(SavedCredentials::token().value_or(QString()));
            if (manager->strPassword().isNull())
                manager->setStrPassword(SavedCredentials::password().value_or(QString()));
        });
    });
}

qint64 AppSetup::watchdogThresholdFromText(const QByteArray &text)
{
    qsizetype i = 0;
    while (i < text.size() && (text.at(i) == ' ' || text.at(i) == '\t' || text.at(i) == '\n'))
        ++i;
    bool negative = false;
    if (i < text.size() && (text.at(i) == '+' || text.at(i) == '-'))
        negative = text.at(i++) == '-';
    qint64 value = 0;
    for (; i < text.size() && text.at(i) >= '0' && text.at(i) <= '9'; ++i) {
        const int digit = text.at(i) - '0';
        // Saturate rather than wrap on absurdly long numbers.
        if (value > (std::numeric_limits<qint64>::max() - digit) / 10)
            value = std::numeric_limits<qint64>::max();
        else
            value = value * 10 + digit;
    }
    return negative ? -value : value;
}

Watchdog *AppSetup::mainThreadWatchdog()
{
    return watchdog.get();
}

void AppSetup::stopWatchdog()
{
    watchdog.reset();
}
