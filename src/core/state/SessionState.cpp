/*
 * Supplies the session values that need more than a plain read or write: texts with a fallback,
 * the sign-in switches and the unread-update counters. The counters are loaded from the settings
 * dictionary, changed in memory, and go back through a task on the main queue that copies them
 * into the settings, asks for a save and signals the listeners. The switches are copied out of the
 * start-up configuration table, so they are only as fresh as the last
 * SettingsStore::parsePathConfig before setMultiTenantData.
 */
#include "core/state/SessionState.h"

#include "core/state/AppState.h"
#include "core/state/SettingsKeys.h"
#include "core/state/SettingsStore.h"
#include "core/state/UpdateNotifier.h"
#include "core/util/DateFormatters.h"
#include "core/util/Device.h"
#include "core/util/Validity.h"
#include "platform/MainQueue.h"
#include "platform/NetworkInterfaces.h"

namespace {

QString countsKey()
{
    return QLatin1String(SettingsKeys::kCurrentUpdatesCount);
}

} // namespace

SessionState &SessionState::shared()
{
    return AppState::shared().session();
}

QString SessionState::domainProtocolType()
{
    // The fallback is written through the reference into the held value, not just returned, so
    // later reads find it there.
    return m_domainProtocolType.modify([](QString &value) {
        if (!Validity::isStringValid(value))
            value = QStringLiteral("http://");
        return value;
    });
}

QString SessionState::deviceUniqueID()
{
    const QString held = m_deviceUniqueID.get();
    if (Validity::isStringValid(held))
        return held;
    // Only a valid address is kept. After a failed lookup the caller gets the unusable text as it
    // is, and the next call looks again.
    const QString address = Device::getMacAddress();
    if (Validity::isStringValid(address))
        m_deviceUniqueID.set(address);
    return address;
}

std::shared_ptr<DateFormatters> SessionState::dateFormat()
{
    // Setting a null pointer through setDateFormat therefore means that the next read makes new
    // formatters. A caller's own pointer keeps the earlier ones alive.
    return m_dateFormat.modify([](std::shared_ptr<DateFormatters> &value) {
        if (!value)
            value = std::make_shared<DateFormatters>();
        return value;
    });
}

QString SessionState::getIPAddress()
{
    const QString address = NetworkInterfaces::ipv4Address();
    // The fallback is a fixed text, so a caller cannot tell from the result that no address was
    // found.
    return address.isEmpty() ? QStringLiteral("192.168.2.2") : address;
}

void SessionState::setMultiTenantData(const std::optional<QVariantMap> &moduleConfiguration)
{
    using namespace PathConfigKeys;
    SettingsStore &settings = SettingsStore::shared();
    const SharedDictionary &table = settings.dicParseXMLElements();
    auto text = [&](const char *key) { return table.string(QString::fromLatin1(key)); };
    m_strLoginViewVisibilty.set(text(kLoginViewVisibilty));
    m_strRegisterUserVisibilty.set(text(kRegisterUserVisibilty));
    m_strForgotPasswordVisibilty.set(text(kForgotPasswordVisibilty));
    m_strPoweredByLinkVisibility.set(text(kPoweredByLinkVisibility));
    m_strLoginWithCleverVisibility.set(text(kLoginWithCleverVisibility));
    m_strLoginWithORTAVisibility.set(text(kLoginWithORTAVisibility));
    m_strLoginWithDunmereSSOVisibility.set(text(kLoginWithDunmereSSOVisibility));

    // The switches above are refreshed on every call; without a module configuration the stored
    // map and its file stay as they were.
    if (!moduleConfiguration)
        return;
    // A level that is missing or is not a map reads as an empty map, so such a configuration
    // empties the stored one. {"AppSettings": {"APP_OBJECT": {"a": 1}}} stores {"a": 1}.
    const QVariantMap features =
        moduleConfiguration->value(QStringLiteral("AppSettings")).toMap().value(QStringLiteral("APP_OBJECT")).toMap();
    settings.dicBookshelfConfigParamInfo().replace(features);
    settings.writeToFilePath(settings.strTenantModuleConfigSettingsPath(), settings.dicBookshelfConfigParamInfo());
}

// ---------------------------------------------------------------------------
// The unread-update counters: loaded from the settings, changed by the
// notification services, stored back and announced on the main queue.

void SessionState::initializeCurrentUpdatesCount()
{
    // With nothing stored this is an empty map, and the replacement below clears the counters.
    const QVariantMap stored = SettingsStore::shared().dicAppSettings().value(countsKey()).toMap();
    m_dicCurrentUpdatesCountData.replace(stored);
}

void SessionState::storeCurrentUpdatesCount()
{
    SettingsStore &settings = SettingsStore::shared();
    // The settings hold their own copy; later changes reach them only here.
    settings.dicAppSettings().setValue(countsKey(), m_dicCurrentUpdatesCountData.snapshot());
    // The save takes its snapshot during this call, so the counters must already be in the
    // settings dictionary. The signal that follows does not wait for the file.
    settings.saveAppSettings();
    updateNotificationCount();
}

void SessionState::updateCurrentUpdatesCountWithData(const QVariant &value, const QString &key)
{
    // Changed at once, so a following read on the same queue sees it.
    if (!value.isValid() || value.isNull())
        m_dicCurrentUpdatesCountData.remove(key);
    else
        m_dicCurrentUpdatesCountData.setValue(key, value);
    // The state may have been replaced by then (tests); reach it afresh.
    MainQueue::async([] { SessionState::shared().storeCurrentUpdatesCount(); });
}

void SessionState::updateCurrentUpdatesCountWithData(const QVariantMap &counts)
{
    // The map is captured by value because the task may outlive the caller's copy. Nothing changes
    // before the task runs, so a read straight after this call can still see the old counters.
    MainQueue::async([counts] {
        SessionState &session = SessionState::shared();
        // A merge, not a replacement: {"a": 1, "b": 2} with {"b": 5} gives {"a": 1, "b": 5}. A
        // null value is stored here, whereas the overload for one counter removes the key.
        session.dicCurrentUpdatesCountData().modify([&](QVariantMap &current) {
            for (auto it = counts.cbegin(); it != counts.cend(); ++it)
                current.insert(it.key(), it.value());
        });
        session.storeCurrentUpdatesCount();
    });
}

// Nothing here changes threads, so the caller must be on the main thread to keep UpdateNotifier's
// rule.
void SessionState::updateNotificationCount()
{
    Q_EMIT UpdateNotifier::instance()->updateNotificationCount();
}
