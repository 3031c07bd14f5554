// Start-up configuration file and sign-in option switches.
#include "core/app/DodiziManager.h"

#include "core/app/SettingsKeys.h"
#include "platform/Bundle.h"
#include "platform/XmlDictionary.h"

namespace {

// Each listed key is stored as text, and one the section lacks is removed, so a repeated parse
// leaves no stale value behind. With keys a and b and a section holding only a = 1, a becomes "1"
// and b is dropped.
void copyKeys(SharedDictionary &table, const QVariantMap &section, std::initializer_list<const char *> keys)
{
    for (const char *key : keys) {
        const QString name = QString::fromLatin1(key);
        const QVariant value = section.value(name);
        // An absent key gives an invalid QVariant; a key present with empty text is valid and is
        // stored.
        if (value.isValid())
            table.setValue(name, value.toString());
        else
            table.remove(name);
    }
}

} // namespace

// A missing or unreadable file returns before the table is touched, so the earlier values stay. A
// section missing from a readable file reads as an empty map, which removes its keys.
void DodiziManager::parsePathConfig()
{
    using namespace PathConfigKeys;
    const QString path = Bundle::pathForResource(QStringLiteral("PathConfig"), QStringLiteral("xml"));
    if (path.isEmpty())
        return;
    const auto document = XmlDictionary::fromFile(path);
    if (!document)
        return;
    SharedDictionary &table = dicParseXMLElements();
    // The configuration host and its http switch are one per build; they live in "AppInfo" too.
    copyKeys(table, document->value(QStringLiteral("AppInfo")).toMap(),
             {kAppName, kDeviceType, kAppID, kConfigurationHost, kAllowLoopbackHttp});
    copyKeys(table, document->value(QStringLiteral("Settings")).toMap(),
             {kLoginViewVisibilty, kRegisterUserVisibilty, kForgotPasswordVisibilty, kLoginWithCleverVisibility,
              kLoginWithDunmereSSOVisibility, kLoginWithORTAVisibility, kPoweredByLinkVisibility,
              kReaderAudioRecorderTeacherSubmissionVisibility});
}

// Copies whatever the table holds at this moment, so parsePathConfig has to run first. Without a
// configuration the stored features and their file stay as they are.
void DodiziManager::setMultiTenantData(const std::optional<QVariantMap> &moduleConfiguration)
{
    using namespace PathConfigKeys;
    const SharedDictionary &table = dicParseXMLElements();
    auto text = [&](const char *key) { return table.string(QString::fromLatin1(key)); };
    m_strLoginViewVisibilty.set(text(kLoginViewVisibilty));
    m_strRegisterUserVisibilty.set(text(kRegisterUserVisibilty));
    m_strForgotPasswordVisibilty.set(text(kForgotPasswordVisibilty));
    m_strPoweredByLinkVisibility.set(text(kPoweredByLinkVisibility));
    m_strLoginWithCleverVisibility.set(text(kLoginWithCleverVisibility));
    m_strLoginWithORTAVisibility.set(text(kLoginWithORTAVisibility));
    m_strLoginWithDunmereSSOVisibility.set(text(kLoginWithDunmereSSOVisibility));

    if (!moduleConfiguration)
        return;
    // A missing level turns into an empty map, so a configuration without APP_OBJECT empties the
    // feature table and not just skips it.
    const QVariantMap features = moduleConfiguration->value(QStringLiteral("AppSettings"))
                                     .toMap()
                                     .value(QStringLiteral("APP_OBJECT"))
                                     .toMap();
    dicBookshelfConfigParamInfo().replace(features);
    writeToFilePath(strTenantModuleConfigSettingsPath(), dicBookshelfConfigParamInfo());
}
