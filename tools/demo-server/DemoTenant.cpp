/*
 * Holds the demo tenant's configuration, its feature switches and a replacement for the switches'
 * text as three separate entries in the server's DemoState. The getters for the two objects return
 * the stored entry, or build a default on the spot when nothing was set. The setters for one field
 * or one feature read the whole object through the getter, change it and store it back, so the
 * first such call stores the defaults along with the change.
 */
#include "DemoTenant.h"

#include "DemoServer.h"

#include <QJsonDocument>

namespace {
const QString kKey = QStringLiteral("tenant.configuration");
const QString kModuleKey = QStringLiteral("tenant.moduleConfiguration");
const QString kModuleTextKey = QStringLiteral("tenant.moduleConfigurationText");

// The value keeps its JSON type: true stays a boolean and "true" stays a text, so both forms reach
// the client as given.
QJsonObject feature(const QJsonValue &visibility)
{
    return QJsonObject{{QStringLiteral("visibilty"), visibility}};
}

// Switches of the demo tenant: the usual school set, in the mixed forms
// tenants send (booleans and texts).
QJsonObject defaultModuleConfiguration()
{
    return QJsonObject{
        {QStringLiteral("AccountOptionVisibilty"), feature(true)},
        {QStringLiteral("AssessmentVisibilty"), feature(QStringLiteral("true"))},
        {QStringLiteral("AssignmentViewVisibilty"), feature(true)},
        {QStringLiteral("ClassResourcesVisibility"), feature(true)},
        {QStringLiteral("CorvelVisibility"), feature(false)},
        {QStringLiteral("EnableTimerBasedSync"), feature(false)},
        {QStringLiteral("FiltersVisibilty"), feature(true)},
        {QStringLiteral("GotoAdminVisibilty"), feature(QStringLiteral("false"))},
        {QStringLiteral("HeaderUserProfileImageVisibilty"), feature(true)},
        {QStringLiteral("LexileSortVisibilty"), feature(true)},
        {QStringLiteral("Mobihelp"), feature(false)},
        {QStringLiteral("MultiLanguageVisibility"), feature(true)},
        {QStringLiteral("MyResourcesVisibility"), feature(true)},
        {QStringLiteral("NameAndProfilePicVisibility"), feature(true)},
        {QStringLiteral("NotificationsVisibilty"), feature(true)},
        {QStringLiteral("ProductOrderSortVisibilty"), feature(true)},
        {QStringLiteral("RecentSortVisibilty"), feature(true)},
        {QStringLiteral("SearchVisibilty"), feature(true)},
        {QStringLiteral("StudentAnalyticsOptionVisibility"), feature(true)},
        {QStringLiteral("StudentSortByVisibility"), feature(true)},
        {QStringLiteral("TeacherNotificationsVisibilty"), feature(true)},
        {QStringLiteral("TeacherResourcesVisibility"), feature(true)},
        {QStringLiteral("TeacherSortByVisibility"), feature(true)},
        {QStringLiteral("TitleSortVisibilty"), feature(true)},
    };
}

// Built afresh on each call, so the addresses follow hostAndPort() at that moment.
// "corvelBucketData" is itself JSON written as a text, with the address filled in for %1.
QJsonObject defaultConfiguration(DemoServer &demo)
{
    // The tenant server is this same server.
    return QJsonObject{
        {QStringLiteral("appId"), QStringLiteral("dodizi-demo")},
        {QStringLiteral("tenantPrimaryDomain"), demo.hostAndPort()},
        {QStringLiteral("tenatName"), QStringLiteral("DemoSchool")},
        {QStringLiteral("consumerKey"), QStringLiteral("demo-consumer")},
        {QStringLiteral("httpsEnabled"), false},
        {QStringLiteral("corvelBucketData"), QStringLiteral("{\"bucket\":\"%1\"}").arg(demo.hostAndPort())},
        {QStringLiteral("corvelDomain"), demo.hostAndPort()},
        {QStringLiteral("corvelRealm"), QStringLiteral("demo")},
        {QStringLiteral("corvelPass"), QStringLiteral("demo-pass")},
    };
}
} // namespace

namespace DemoTenant {

QJsonObject tenantConfiguration(DemoServer &demo)
{
    const QVariant stored = demo.state().value(kKey);
    // A stored empty object is still a valid QVariant, so it is returned empty and does not bring
    // the defaults back.
    if (stored.isValid())
        return QJsonObject::fromVariantMap(stored.toMap());
    return defaultConfiguration(demo);
}

void setTenantConfiguration(DemoServer &demo, const QJsonObject &configuration)
{
    demo.state().setValue(kKey, configuration.toVariantMap());
}

// Start the server before the first call: the defaults are stored with the address of that moment,
// and later reads no longer ask hostAndPort().
void setTenantField(DemoServer &demo, const QString &key, const QJsonValue &value)
{
    QJsonObject configuration = tenantConfiguration(demo);
    // QJsonObject::insert() removes the key when the value is undefined, so a field can also be
    // dropped this way.
    configuration.insert(key, value);
    setTenantConfiguration(demo, configuration);
}

QJsonObject moduleConfiguration(DemoServer &demo)
{
    const QVariant stored = demo.state().value(kModuleKey);
    if (stored.isValid())
        return QJsonObject::fromVariantMap(stored.toMap());
    return defaultModuleConfiguration();
}

// Replaces all switches at once; features left out of the object are absent afterwards, not reset
// to their defaults.
void setModuleConfiguration(DemoServer &demo, const QJsonObject &appObject)
{
    demo.state().setValue(kModuleKey, appObject.toVariantMap());
}

void setFeatureVisibility(DemoServer &demo, const QString &featureId, const QJsonValue &visibility)
{
    QJsonObject configuration = moduleConfiguration(demo);
    // Only this feature's object is replaced, and an unknown id is added. Setting "Mobihelp" to
    // true turns its {"visibilty": false} into {"visibilty": true}.
    configuration.insert(featureId, feature(visibility));
    setModuleConfiguration(demo, configuration);
}

void setModuleConfigurationText(DemoServer &demo, const QJsonValue &configDeviceJson)
{
    // Kept inside a list so that a JSON null survives the trip through the state.
    demo.state().setValue(kModuleTextKey, configDeviceJson.isUndefined()
                                              ? QVariant()
                                              : QVariant(QVariantList{configDeviceJson.toVariant()}));
}

QJsonValue moduleConfigurationText(DemoServer &demo)
{
    const QVariant stored = demo.state().value(kModuleTextKey);
    if (!stored.isValid())
        return QJsonValue(QJsonValue::Undefined);
    // Unwraps the one-entry list made by the setter: a number 5 is kept as [5] and comes back as
    // 5.
    return QJsonValue::fromVariant(stored.toList().value(0));
}

} // namespace DemoTenant
