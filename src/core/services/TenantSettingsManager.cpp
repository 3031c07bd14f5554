/*
 * Decides what happens to a fetched tenant configuration and reads feature flags. The first
 * configuration is saved and applied; one that differs while a user is signed in is held back, and
 * a reset on the main queue empties the store, signs out and signs in again, so that the next
 * configuration counts as a first one. The comparison is a recursive walk over variants, because
 * the same value may arrive as different number types. The module switches take a separate path
 * into the session state.
 */
#include "core/services/TenantSettingsManager.h"

#include "core/services/ServicesLog.h"
#include "core/services/SessionDependencies.h"
#include "core/services/WebServices.h"
#include "core/state/SessionState.h"
#include "core/state/SettingsStore.h"
#include "core/ui/UiServices.h"
#include "core/ui/UtilityLoaders.h"
#include "platform/MainQueue.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>

namespace {

// Bool is listed with the numbers so that true compares equal to 1 and flags of either kind are
// read alike by boolValue.
bool isNumber(const QVariant &v)
{
    switch (v.typeId()) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Double:
    case QMetaType::Float:
        return true;
    default:
        return false;
    }
}

bool isFloating(const QVariant &v)
{
    return v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Float;
}

bool isText(const QVariant &v)
{
    return v.typeId() == QMetaType::QString;
}

// Covers both an invalid variant, as a lookup of a missing key gives, and a JSON null, which Qt
// turns into a Nullptr variant.
bool isAbsent(const QVariant &v)
{
    return !v.isValid() || v.typeId() == QMetaType::Nullptr;
}

bool numbersEqual(const QVariant &a, const QVariant &b)
{
    // One floating side is enough to compare both as doubles, so 1 equals 1.0. Integers beyond
    // 2^53 lose precision here: 9007199254740993 equals 9007199254740992.0.
    if (isFloating(a) || isFloating(b))
        return a.toDouble() == b.toDouble();
    if (a.typeId() == QMetaType::ULongLong || b.typeId() == QMetaType::ULongLong) {
        // Compare without wrapping a large unsigned value into a negative one.
        const bool aNeg = a.typeId() != QMetaType::ULongLong && a.toLongLong() < 0;
        const bool bNeg = b.typeId() != QMetaType::ULongLong && b.toLongLong() < 0;
        // The signs are settled first because toULongLong turns -1 into 18446744073709551615,
        // which would then match that real unsigned value.
        if (aNeg || bNeg)
            return aNeg == bNeg && a.toLongLong() == b.toLongLong();
        return a.toULongLong() == b.toULongLong();
    }
    return a.toLongLong() == b.toLongLong();
}

} // namespace

bool TenantSettingsManager::isEqualConfiguration(const QVariant &a, const QVariant &b)
{
    // The tests go from kind to kind, and each is entered when either side is of that kind but
    // passes only when both are. The later branches therefore never see a mixed pair of the
    // earlier kinds.
    if (isAbsent(a) || isAbsent(b))
        return isAbsent(a) && isAbsent(b);
    // The number 1 and the text "1" are different here; no text is converted to a number.
    if (isNumber(a) || isNumber(b))
        return isNumber(a) && isNumber(b) && numbersEqual(a, b);
    if (isText(a) || isText(b))
        return isText(a) && isText(b) && a.toString() == b.toString();
    if (a.typeId() == QMetaType::QVariantMap || b.typeId() == QMetaType::QVariantMap) {
        if (a.typeId() != b.typeId())
            return false;
        const QVariantMap ma = a.toMap();
        const QVariantMap mb = b.toMap();
        // With equal sizes and unique keys, finding each key of one map in the other is enough,
        // and no second pass the other way is needed. A key holding null still differs from a
        // missing key, since the sizes differ.
        if (ma.size() != mb.size())
            return false;
        for (auto it = ma.cbegin(); it != ma.cend(); ++it) {
            const auto other = mb.constFind(it.key());
            if (other == mb.cend() || !isEqualConfiguration(it.value(), other.value()))
                return false;
        }
        return true;
    }
    if (a.typeId() == QMetaType::QVariantList || b.typeId() == QMetaType::QVariantList) {
        if (a.typeId() != b.typeId())
            return false;
        const QVariantList la = a.toList();
        const QVariantList lb = b.toList();
        if (la.size() != lb.size())
            return false;
        for (qsizetype i = 0; i < la.size(); ++i) {
            if (!isEqualConfiguration(la.at(i), lb.at(i)))
                return false;
        }
        return true;
    }
    // Other types are left to QVariant's own comparison.
    return a == b;
}

bool TenantSettingsManager::boolValue(const QVariant &value)
{
    if (isNumber(value)) {
        // NaN needs its own test: it is unequal to 0.0 and would otherwise read as on.
        if (isFloating(value))
            return value.toDouble() != 0.0 && !std::isnan(value.toDouble());
        return value.toLongLong() != 0 || value.toULongLong() != 0;
    }
    if (isText(value)) {
        const QString text = value.toString();
        // The first character that is not a blank decides alone: " true" and "Yes" are on, while
        // "no", "01" and "-1" are off. An empty or blank text is off.
        for (const QChar c : text) {
            if (c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\n') || c == QLatin1Char('\r'))
                continue;
            const char16_t u = c.unicode();
            return u == u'Y' || u == u'y' || u == u'T' || u == u't' || (u >= u'1' && u <= u'9');
        }
        return false;
    }
    return false;
}

bool TenantSettingsManager::setTenantConfigurationInformation(const std::optional<QVariantMap> &configuration)
{
    SettingsStore &settings = SettingsStore::shared();
    // Without a configuration there is nothing to compare or save, and the call goes straight to
    // WebServices.
    if (configuration) {
        const QVariantMap stored = settings.dicTenantConfigSettings().snapshot();
        if (stored.isEmpty()) {
            settings.dicTenantConfigSettings().replace(*configuration);
            settings.writeToFilePath(settings.strTenantConfigSettingsPath(), settings.dicTenantConfigSettings());
        } else if (!isEqualConfiguration(stored, *configuration) && SessionState::shared().isUserLoggedIn()) {
            qCInfo(lcServices) << "tenant configuration changed while signed in: signing out and in again";
            // The caller is on the sign-in chain's queue, so the loader, the sign-out and the new
            // sign-in are handed to the main queue and happen after this method has returned
            // false.
            MainQueue::async([] {
                SettingsStore &settings = SettingsStore::shared();
                // Emptied in memory and on disk before the new sign-in, so the next configuration
                // is saved as the first. If the old one stayed, the same difference could start
                // this reset again.
                settings.dicTenantConfigSettings().clear();
                settings.writeToFilePath(settings.strTenantConfigSettingsPath(), settings.dicTenantConfigSettings());
                ScreenPlatform *screens = UiServices::screens();
                Utility::stopHSLoaderInView(screens ? screens->mainContentView() : nullptr);
                SessionDependencies &session = sessionDependencies();
                // The sign-out comes first and keeps the credentials, which the automatic sign-in
                // after it depends on.
                session.logOutUserWithUpgrade(true);
                session.autoLoginWithDelay(true);
            });
            // Returning here skips the call below, so the endpoints are not rebuilt under a user
            // who is still signed in.
            return false;
        }
    }
    WebServices::singletonInstance()->webServicesConfigurationWithData(configuration);
    return true;
}

void TenantSettingsManager::setTenantModuleConfigurationInformation(const QVariantMap &reply)
{
    // The switches are a JSON text inside the JSON reply, hence the second parse below. A missing
    // level gives an empty map and finally an invalid variant, which the type test rejects.
    const QVariant text = reply.value(QStringLiteral("object")).toMap().value(QStringLiteral("configDeviceJson"));
    if (text.typeId() != QMetaType::QString)
        return;
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(text.toString().toUtf8(), &error);
    // A valid JSON array is refused as well, since the switches are looked up by name.
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return;
    const QVariantMap parsed = document.object().toVariantMap();
    qCDebug(lcServices) << "module configuration:"
                        << parsed.value(QStringLiteral("AppSettings")).toMap().value(QStringLiteral("APP_OBJECT"));
    SessionState::shared().setMultiTenantData(parsed);
}

bool TenantSettingsManager::isFeatureAvailable(const QString &featureId)
{
    // An unknown feature or an entry that is not a map is off. An entry such as {"visibilty": "Y"}
    // is on, and one without that field is off, because boolValue reads an invalid variant as
    // false.
    const QVariant entry = SettingsStore::shared().dicBookshelfConfigParamInfo().value(featureId);
    if (entry.typeId() != QMetaType::QVariantMap)
        return false;
    return boolValue(entry.toMap().value(QStringLiteral("visibilty")));
}

bool TenantSettingsManager::areConfigurationsAvailableForFeature(const QString &)
{
    return true;
}
