// The tenant and user configuration services against the demo tenant: the
// tenant configuration, the switches, the content filters, the external links
// and the reader configuration, with the server's faults.
#include "ServicesFixture.h"

#include "DemoUserServices.h"
#include "DemoUsers.h"
#include "core/bookshelf/BookshelfManager.h"
#include "core/services/FilterServices.h"
#include "core/services/GetExternalLinkService.h"
#include "core/services/ReaderConfigurationServices.h"
#include "core/services/TenantConfigurationServices.h"
#include "core/services/TenantModuleConfigurationServices.h"
#include "core/services/TenantSettingsManager.h"
#include "core/services/TokenServices.h"
#include "core/state/DataFolders.h"
#include "core/state/FilterState.h"
#include "core/state/Language.h"
#include "core/state/Queues.h"
#include "core/state/SessionState.h"
#include "core/state/SettingsStore.h"
#include "platform/PropertyList.h"
#include "platform/SerialQueue.h"
#include "support/DemoServicePaths.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <atomic>
#include <optional>

namespace {

// Serves both as the path a fault is put on and as the key under which the demo server's last
// query is looked up.
const QString kFilterPath = QStringLiteral("/services/common/getFiltersUsingToken.json");
using DemoServicePaths::kLinksPath;
const QString kReaderPath = QStringLiteral("/services/secure/configuration/reader.json");
using DemoServicePaths::kConfigPath;
using DemoServicePaths::kModulePath;

// The two arguments of a service's completion callback held as one value, so that a test checks
// both in one comparison. Success and code are separate facts: a changed tenant configuration
// answers {true, 110}.
struct ConfigOutcome
{
    bool success = false;
    int code = 0;
    // EXPECT_EQ needs this operator; the defaulted form compares success first and then the code.
    bool operator==(const ConfigOutcome &) const = default;
};

// GoogleTest finds this function by argument-dependent lookup, so it has to stay in the namespace
// of ConfigOutcome. With it a failed comparison shows "(YES, 110)" instead of the bytes of the
// struct.
void PrintTo(const ConfigOutcome &o, std::ostream *os)
{
    *os << "(" << (o.success ? "YES" : "NO") << ", " << o.code << ")";
}

// A fault of each kind the services must survive, on one path.
struct NamedFault
{
    // Goes to SCOPED_TRACE, so that a failure inside a loop names the fault that was active.
    const char *name;
    DemoFault fault;
};

// Builds four faults that share the path and differ in one switch each. A loop can therefore ask
// f.fault.status or f.fault.malformed to learn which case it is in.
std::vector<NamedFault> faultsFor(const QString &path)
{
    DemoFault status500{path}, malformed{path}, empty{path}, drop{path};
    status500.status = 500;
    malformed.malformed = true;
    empty.emptyBody = true;
    drop.drop = true;
    return {{"HTTP 500", status500}, {"not JSON", malformed}, {"empty body", empty}, {"dropped", drop}};
}

// Collects the ids under userAccSrvRes.contentFilter in the order they are stored. A missing or
// wrongly typed level turns into an empty map or list, so a reply of another shape gives an empty
// list, and a category without an id gives an empty string.
QStringList categoryIds(const QVariantMap &filterData)
{
    QStringList ids;
    const QVariantList list =
        filterData.value(QStringLiteral("userAccSrvRes")).toMap().value(QStringLiteral("contentFilter")).toList();
    for (const QVariant &category : list)
        ids << category.toMap().value(QStringLiteral("id")).toString();
    return ids;
}

class ConfigurationServices : public ServicesFixture
{
protected:
    void SetUp() override
    {
        // The base set-up goes first; the language is then fixed to English, so that the localised
        // strings, which also serve as settings keys here, do not depend on what ran before.
        ServicesFixture::SetUp();
        Language::setLanguage(QStringLiteral("en"));
    }

    // The service called as a screen calls it, from the main queue: it runs
    // off the main queue and answers there.
    template <typename Call> ConfigOutcome await(Call call)
    {
        // Empty until the callback has run, which keeps "no answer yet" apart from an answer of
        // {false, 0}.
        std::optional<ConfigOutcome> outcome;
        call([&outcome](bool success, int code) { outcome = ConfigOutcome{success, code}; });
        // The answer arrives on the main queue, so the wait has to keep that queue running; a
        // plain blocking wait here would hold up the very callback it waits for.
        EXPECT_TRUE(TestSupport::runMainUntil([&] { return outcome.has_value(); }, 10000));
        // Without an answer the caller gets a code of -1, which equals none of the outcomes the
        // tests expect, so an exact comparison fails as well as the wait above.
        return outcome.value_or(ConfigOutcome{false, -1});
    }

    // Runs the task on the operations queue, as the token service does, and waits.
    static void onOperationsQueue(const std::function<void()> &task)
    {
        // Atomic because the operations queue writes it while the main thread polls it.
        std::atomic<bool> done{false};
        Queues::shared().operationsQueue().async([&] {
            task();
            done = true;
        });
        // ASSERT_TRUE returns from the function it stands in, here the helper. A timeout is
        // recorded as a failure, but the calling test goes on with its next statement.
        ASSERT_TRUE(TestSupport::runMainUntil([&] { return done.load(); }, 10000));
    }

    // A token of the demo user and the user's type, as a sign-in leaves them.
    void signedInAs(const QString &userName)
    {
        // The demo server issues the token itself, so it recognises it in later requests; tests of
        // a refused token overwrite it with "not-a-token".
        SessionState::shared().setStrToken(DemoUsers::issueToken(demo.server(), userName));
        // The settings key is itself a localised string, so it must be looked up in the same
        // language when written and when read.
        SettingsStore::shared().dicAppSettings().setValue(
            CustomLocalizedString("ID_USERDETAIL_TYPE"),
            DemoUsers::userDetail(demo.server(), userName).value(QStringLiteral("type")).toString());
        // Puts the module switches in place without a request. The nesting follows a server reply:
        // configDeviceJson is not a map but JSON written out as text, with the switches under
        // AppSettings and then APP_OBJECT.
        TenantSettingsManager::setTenantModuleConfigurationInformation(
            {{QStringLiteral("object"),
              QVariantMap{{QStringLiteral("configDeviceJson"),
                           QString::fromUtf8(QJsonDocument(QJsonObject{{QStringLiteral("AppSettings"),
                                                                        QJsonObject{{QStringLiteral("APP_OBJECT"),
                                                                                     DemoTenant::moduleConfiguration(
                                                                                         demo.server())}}}})
                                                 .toJson())}}}});
    }

    static std::optional<QVariantMap> savedFile(const QString &name)
    {
        // The order matters: work still waiting on the operations queue may ask for further saves,
        // so that queue is emptied first, then the pending saves are written, and the file is read
        // last. Flushing first could return the previous contents.
        Queues::shared().operationsQueue().drain();
        SettingsStore::shared().flushPendingSaves();
        // Each of the saved files is read as a property list, including the ones whose names end
        // in .json.
        return PropertyList::readDictionary(DataFolders::shared().dataDownloadPath() + QLatin1Char('/') + name);
    }

    static void runReaderConfiguration()
    {
        // This request takes no completion callback, so the end of the work is found by draining
        // the service's own request queue. The file and the parameters may be checked as soon as
        // this helper returns.
        ReaderConfigurationServices::executeAsynchronousRequestForReaderConfigParameters();
        ReaderConfigurationServices::requestQueue().drain();
    }

    static QByteArray readerFile()
    {
        // Returns the raw bytes, not a parsed map, because the test has to see spacing and
        // escapes.
        return TestSupport::readFile(ReaderConfigurationServices::readerConfigFilePath());
    }
};

} // namespace

TEST_F(ConfigurationServices, TenantConfigurationByAppIdAndCompanyName)
{
    // Both the stored configuration and the server address are emptied, so the address checked
    // after the request can come from the reply and not from the fixture.
    SettingsStore::shared().dicTenantConfigSettings().clear();
    WebServices::singletonInstance()->strServerURL().set({});
    EXPECT_EQ(await([](auto done) {
                  TenantConfigurationServices::getTenantConfigurationDataForAppID(QStringLiteral("dodizi-demo"), done);
              }),
              (ConfigOutcome{true, 200}));
    // The reply carries the server address, and the service puts it where the later requests take
    // it from.
    EXPECT_EQ(WebServices::singletonInstance()->strServerURL().get(), demo->baseUrl());
    // The file keeps the reply with its outer "object" level, so the tenant's fields are one level
    // down.
    EXPECT_EQ(savedFile(QStringLiteral(".TenantConfig.plist"))
                  ->value(QStringLiteral("object"))
                  .toMap()
                  .value(QStringLiteral("tenatName")),
              QStringLiteral("DemoSchool"));

    // The company name travels as one query value, "&" and space included.
    EXPECT_EQ(await([](auto done) {
                  TenantConfigurationServices::getTenantConfigurationDataForCompanyName(QStringLiteral("A&B School"),
                                                                                        done);
              }),
              (ConfigOutcome{false, 404}));
    // The whole query is compared, not one value. Had the "&" gone out unescaped, companyName
    // would have arrived as "A" and a further key "B School" would have appeared.
    EXPECT_EQ(demo->lastQuery(kConfigPath),
              (QMap<QString, QString>{{QStringLiteral("deviceType"), QStringLiteral("Mac")},
                                      {QStringLiteral("companyName"), QStringLiteral("A&B School")}}));
    // The same call with a name the server knows succeeds, which shows that the 404 above came
    // from the name and not from the way it was asked.
    EXPECT_EQ(await([](auto done) {
                  TenantConfigurationServices::getTenantConfigurationDataForCompanyName(QStringLiteral("Demo School"),
                                                                                        done);
              }),
              (ConfigOutcome{true, 200}));

    for (const NamedFault &f : faultsFor(kConfigPath)) {
        SCOPED_TRACE(f.name);
        // The fault is added just before the one request it is meant for, so each pass sees its
        // own failure.
        demo->addFault(f.fault);
        const ConfigOutcome outcome = await([](auto done) {
            TenantConfigurationServices::getTenantConfigurationDataForAppID(QStringLiteral("dodizi-demo"), done);
        });
        EXPECT_FALSE(outcome.success);
        // The exact code is checked for two of the four faults; for the empty body and the dropped
        // connection it is enough that the code is not 200.
        EXPECT_NE(outcome.code, 200);
        // The status is passed on as the code, so HTTP 500 gives {false, 500}.
        if (f.fault.status) {
            EXPECT_EQ(outcome.code, 500);
        }
        // A body that is not JSON is reported as 107, which tells it apart from a code sent by the
        // server.
        if (f.fault.malformed) {
            EXPECT_EQ(outcome.code, 107);
        }
    }
    // After four failures in a row the address from the last good reply is still in use; a failed
    // request must not cut the program off from its server.
    EXPECT_EQ(WebServices::singletonInstance()->strServerURL().get(), demo->baseUrl());
}

TEST_F(ConfigurationServices, ChangedTenantConfigurationWhileSignedInResetsTheSession)
{
    auto fetch = [this] {
        return await([](auto done) {
            TenantConfigurationServices::getTenantConfigurationDataForAppID(QStringLiteral("dodizi-demo"), done);
        });
    };
    // The first fetch stores the configuration against which the later ones are compared.
    EXPECT_EQ(fetch(), (ConfigOutcome{true, 200}));
    SettingsStore::shared().dicAppSettings().setValue(CustomLocalizedString("ID_USERDETAIL_USER_NAME"),
                                                      QStringLiteral("pupil"));
    SessionState::shared().setIsUserLoggedIn(true);
    // Fetching the same configuration while signed in still gives 200, so being signed in does not
    // cause a reset; the change below does.
    EXPECT_EQ(fetch(), (ConfigOutcome{true, 200}));

    DemoTenant::setTenantField(demo.server(), QStringLiteral("consumerKey"), QStringLiteral("changed"));
    // Success stays true because the reply itself was good; 110 is what tells the caller that the
    // configuration differs from the stored one.
    EXPECT_EQ(fetch(), (ConfigOutcome{true, 110}));
    // The session may be reset after the callback has run, so the test waits until the settings
    // are empty and the user is signed out, instead of checking at once.
    ASSERT_TRUE(TestSupport::runMainUntil([] {
        return SettingsStore::shared().dicTenantConfigSettings().isEmpty() && !SessionState::shared().isUserLoggedIn();
    }));
    // An empty optional is not equal to an empty map, so this asks for a file that exists and
    // holds an empty dictionary; a missing file would fail.
    EXPECT_EQ(savedFile(QStringLiteral(".TenantConfig.plist")), QVariantMap());
}

TEST_F(ConfigurationServices, ModuleConfigurationKeepsTheSwitchesOfAUsableReply)
{
    auto fetch = [this] {
        return await([](auto done) {
            TenantModuleConfigurationServices::getTenantModuleConfigurationForAppID(QStringLiteral("dodizi-demo"),
                                                                                    done);
        });
    };
    auto resourceType = [] { return BookshelfManager::singletonInstance()->selectedResourceType(); };
    auto setResourceType = [](quint64 type) { BookshelfManager::singletonInstance()->setSelectedResourceType(type); };
    DemoTenant::setFeatureVisibility(demo.server(), QLatin1String(FeatureIds::kCorvelVisibility), true);
    DemoTenant::setFeatureVisibility(demo.server(), QLatin1String(FeatureIds::kClassResourcesVisibility), false);
    // Zero differs from the expected 1, so the value checked after the fetch must have been chosen
    // by it.
    setResourceType(0);
    EXPECT_EQ(fetch(), (ConfigOutcome{true, 200}));
    EXPECT_TRUE(TenantSettingsManager::isFeatureAvailable(FeatureIds::kCorvelVisibility));
    EXPECT_EQ(resourceType(), 1u); // teacher resources: the first switch on
    EXPECT_EQ(demo->lastQuery(kModulePath).value(QStringLiteral("appId")), QStringLiteral("dodizi-demo"));

    // Failures store nothing.
    DemoTenant::setFeatureVisibility(demo.server(), QLatin1String(FeatureIds::kCorvelVisibility), false);
    // The server now has this switch off while the stored one is on. If a failed reply were stored
    // all the same, isFeatureAvailable would turn false in the loop.
    for (const NamedFault &f : faultsFor(kModulePath)) {
        SCOPED_TRACE(f.name);
        // Type 2 is a marker: choosing from the stored switches would give 1, so finding 2
        // afterwards shows that a failure skips the choice as well.
        setResourceType(2);
        demo->addFault(f.fault);
        EXPECT_FALSE(fetch().success);
        EXPECT_TRUE(TenantSettingsManager::isFeatureAvailable(FeatureIds::kCorvelVisibility));
        EXPECT_EQ(resourceType(), 2u); // not touched
    }

    // A reply without usable switches still succeeds, keeps the switches there
    // and chooses the resource type from them.
    for (const QJsonValue &text : {QJsonValue(QStringLiteral("{not json")), QJsonValue(QStringLiteral("[1]")),
                                   QJsonValue(QJsonValue::Null), QJsonValue(7)}) {
        // Starting from 2 makes the choice visible, because the fetch has to bring it back to 1.
        setResourceType(2);
        DemoTenant::setModuleConfigurationText(demo.server(), text);
        EXPECT_EQ(fetch(), (ConfigOutcome{true, 200}));
        // The server's own switch has been off since before the fault loop, so true can come from
        // the earlier stored switches alone.
        EXPECT_TRUE(TenantSettingsManager::isFeatureAvailable(FeatureIds::kCorvelVisibility));
        EXPECT_EQ(resourceType(), 1u);
    }

    // A tenant with all three resource switches off leaves no resource type.
    DemoTenant::setModuleConfigurationText(demo.server(), QJsonValue(QJsonValue::Undefined));
    // Class resources have been off since the start of the test; with teacher and my resources off
    // too, all three are off.
    DemoTenant::setFeatureVisibility(demo.server(), QLatin1String(FeatureIds::kTeacherResourcesVisibility), false);
    DemoTenant::setFeatureVisibility(demo.server(), QLatin1String(FeatureIds::kMyResourcesVisibility), false);
    EXPECT_EQ(fetch(), (ConfigOutcome{true, 200}));
    // The type was 1 before this fetch, so an empty choice has to be stored as kNoResourceType and
    // must not leave the former type standing.
    EXPECT_EQ(resourceType(), BookshelfManager::kNoResourceType);
}

TEST_F(ConfigurationServices, FiltersFromTheServerOrTheLocalReply)
{
    signedInAs(QStringLiteral("teacher"));
    // The request is synchronous and goes through the operations queue, which leaves the main
    // queue free while it waits for the server.
    onOperationsQueue([] { FilterServices::executeSynchronousRequestForFilterData(); });
    // The last entry does not come from the server: in ServerCategoryIdsStayAsTheServerSendsThem
    // two categories are sent and the same id turns up as a third.
    const QStringList fromServer{QStringLiteral("Resources"), QStringLiteral("grade"), QStringLiteral("subjects"),
                                 QStringLiteral("DownloadStatus")};
    EXPECT_EQ(categoryIds(FilterState::shared().dicFilterInfo()), fromServer);
    // Memory and file must agree after each request, whether the filters came from the server or
    // from the local reply.
    EXPECT_EQ(savedFile(QStringLiteral("filterData.json")), FilterState::shared().dicFilterInfo());
    EXPECT_EQ(demo->lastQuery(kFilterPath).value(QStringLiteral("token")), SessionState::shared().strToken());

    // The local reply depends on the user: a teacher gets these two categories, while the pupil in
    // the time-out test gets DownloadStatus alone.
    const QStringList local{QStringLiteral("Resources"), QStringLiteral("DownloadStatus")};
    std::vector<NamedFault> faults = faultsFor(kFilterPath);
    for (const NamedFault &f : faults) {
        SCOPED_TRACE(f.name);
        // A good request goes before each fault. Without it the local reply of the previous pass
        // would still be in place and the check after the fault would pass without proving
        // anything. It also shows that the earlier fault is used up.
        onOperationsQueue([] { FilterServices::executeSynchronousRequestForFilterData(); });
        // Fatal, because the check after the fault means something only if the filters held the
        // server's four categories before it.
        ASSERT_EQ(categoryIds(FilterState::shared().dicFilterInfo()), fromServer);
        demo->addFault(f.fault);
        onOperationsQueue([] { FilterServices::executeSynchronousRequestForFilterData(); });
        EXPECT_EQ(categoryIds(FilterState::shared().dicFilterInfo()), local);
        EXPECT_EQ(savedFile(QStringLiteral("filterData.json")), FilterState::shared().dicFilterInfo());
    }

    // A server code other than 200: an unknown token.
    SessionState::shared().setStrToken(QStringLiteral("not-a-token"));
    onOperationsQueue([] { FilterServices::executeSynchronousRequestForFilterData(); });
    EXPECT_EQ(categoryIds(FilterState::shared().dicFilterInfo()), local);
    // The code belongs to the local reply that took the place of the refusal. The server's own
    // code must not end up here, or the stored filters would look like a failed reply.
    EXPECT_EQ(FilterState::shared()
                  .dicFilterInfo()
                  .value(QStringLiteral("userAccSrvRes"))
                  .toMap()
                  .value(QStringLiteral("code")),
              QStringLiteral("200"));
}

TEST_F(ConfigurationServices, FilterTimeOutLeavesTheLocalReplyInMemoryAndFile)
{
    signedInAs(QStringLiteral("pupil"));
    onOperationsQueue([] { FilterServices::executeSynchronousRequestForFilterData(); });
    // The pupil's filters from the server have three categories, against one in the local reply,
    // so the replacement can be seen.
    ASSERT_EQ(categoryIds(*savedFile(QStringLiteral("filterData.json"))).size(), 3);

    DemoFault stall{kFilterPath};
    // The server waits 2000 ms and the request gives up after 200 ms, a wide enough gap for the
    // time-out to come first on a slow machine too.
    stall.delayMs = 2000;
    demo->addFault(stall);
    onOperationsQueue([] {
        // The request is built, sent and handled in separate steps so that its timeout can be
        // shortened between the first two. The response then goes to manageFilterResponse, the
        // method under test.
        HttpRequest request = FilterServices::getFilterSynchronousRequest();
        request.timeoutMs = 200;
        const ServiceResponseInformation info =
            URLSession::defaultSessionConfigurationWithDelegate().sendSynchronousRequest(request);
        // The error is tested for presence before it is read. A failure leaves just this lambda;
        // manageFilterResponse is then skipped and the checks below fail as well.
        ASSERT_TRUE(info.error && info.error->timedOut);
        FilterServices::manageFilterResponse(info);
    });
    EXPECT_EQ(categoryIds(FilterState::shared().dicFilterInfo()), QStringList{QStringLiteral("DownloadStatus")});
    EXPECT_EQ(savedFile(QStringLiteral("filterData.json")), FilterState::shared().dicFilterInfo());
}

TEST_F(ConfigurationServices, ServerCategoryIdsStayAsTheServerSendsThem)
{
    signedInAs(QStringLiteral("pupil"));
    const QJsonObject reply{
        {QStringLiteral("userAccSrvRes"),
         QJsonObject{{QStringLiteral("code"), QStringLiteral("200")},
                     {QStringLiteral("contentFilter"),
                      QJsonArray{QJsonObject{{QStringLiteral("id"), QStringLiteral("Grade")},
                                             {QStringLiteral("title"), QStringLiteral("Grade")},
                                             {QStringLiteral("filterList"), QJsonArray{}}},
                                 QJsonObject{{QStringLiteral("id"), QStringLiteral("no such facet")},
                                             {QStringLiteral("title"), QStringLiteral("Other")},
                                             {QStringLiteral("filterList"), QJsonArray{}}}}}}}};
    DemoUserServices::setFilterReply(demo.server(), {}, reply);
    onOperationsQueue([] { FilterServices::executeSynchronousRequestForFilterData(); });
    // "Grade" keeps its capital although the usual reply uses "grade", and the unknown id is
    // neither dropped nor renamed. DownloadStatus is added after the server's categories.
    EXPECT_EQ(
        categoryIds(*savedFile(QStringLiteral("filterData.json"))),
        (QStringList{QStringLiteral("Grade"), QStringLiteral("no such facet"), QStringLiteral("DownloadStatus")}));
}

TEST_F(ConfigurationServices, LinksFailuresReplaceThePropertyNotTheFile)
{
    signedInAs(QStringLiteral("teacher"));
    onOperationsQueue([] { GetExternalLinkService::executeAsynchronousRequestForExternalLinkData(); });
    // The expected links are built by the demo server's own function for the type Teacher, so the
    // test does not repeat their contents.
    const QVariantMap success = DemoUserServices::linksReply(demo.server(), QStringLiteral("Teacher")).toVariantMap();
    EXPECT_EQ(FilterState::shared().dicExternalLinkInfo(), success);
    EXPECT_EQ(savedFile(QStringLiteral("ExternalLinksData.json")), success);

    // A rejected reply is kept in memory; no reply clears the links.
    const QVariantMap rejected{
        {QStringLiteral("userTypeUrlLinkSrvRes"),
         QVariantMap{{QStringLiteral("code"), 500}, {QStringLiteral("menuNameAndUrl"), QVariantList{}}}}};
    // The refusal is in the body: code 500 inside a reply that is otherwise delivered normally.
    DemoUserServices::setLinksReply(demo.server(), {}, QJsonObject::fromVariantMap(rejected));
    onOperationsQueue([] { GetExternalLinkService::executeAsynchronousRequestForExternalLinkData(); });
    EXPECT_EQ(FilterState::shared().dicExternalLinkInfo(), rejected);
    // The file is written for an accepted reply and left alone otherwise, so the last good links
    // remain on disk through every failure in this test.
    EXPECT_EQ(savedFile(QStringLiteral("ExternalLinksData.json")), success);

    // An object without userTypeUrlLinkSrvRes counts as no reply, unlike the rejected one above,
    // which had that key and was kept.
    DemoUserServices::setLinksReply(demo.server(), {}, QJsonObject{});
    onOperationsQueue([] { GetExternalLinkService::executeAsynchronousRequestForExternalLinkData(); });
    EXPECT_EQ(FilterState::shared().dicExternalLinkInfo(), QVariantMap());
    EXPECT_EQ(savedFile(QStringLiteral("ExternalLinksData.json")), success);

    // The server gives good links again, so what goes wrong in the loop is due to the fault.
    DemoUserServices::setLinksReply(demo.server(), {}, QJsonObject::fromVariantMap(success));
    for (const NamedFault &f : faultsFor(kLinksPath)) {
        SCOPED_TRACE(f.name);
        // Refills the links that the previous pass cleared; otherwise the passes after the first
        // would find them missing whatever the service did.
        FilterState::shared().setDicExternalLinkInfo(success);
        demo->addFault(f.fault);
        onOperationsQueue([] { GetExternalLinkService::executeAsynchronousRequestForExternalLinkData(); });
        // An invalid QVariant here means the key is absent or empty, and the check leaves open
        // what else the map may hold.
        EXPECT_EQ(FilterState::shared().dicExternalLinkInfo().value(QStringLiteral("userTypeUrlLinkSrvRes")),
                  QVariant());
        EXPECT_EQ(savedFile(QStringLiteral("ExternalLinksData.json")), success);
    }
}

TEST_F(ConfigurationServices, LinksWithTextCodeAndNullAreSavedWithoutTheNull)
{
    signedInAs(QStringLiteral("pupil"));
    // Null stands at two depths, inside a list entry and beside the code, so removing it at the
    // top level alone would not be enough.
    const QJsonObject reply{{QStringLiteral("userTypeUrlLinkSrvRes"),
                             QJsonObject{{QStringLiteral("code"), QStringLiteral("200")},
                                         {QStringLiteral("menuNameAndUrl"),
                                          QJsonArray{QJsonObject{{QStringLiteral("name"), QStringLiteral("Help")},
                                                                 {QStringLiteral("url"), QJsonValue::Null}}}},
                                         {QStringLiteral("banner"), QJsonValue::Null}}}};
    DemoUserServices::setLinksReply(demo.server(), {}, reply);
    onOperationsQueue([] { GetExternalLinkService::executeAsynchronousRequestForExternalLinkData(); });
    // Memory keeps the reply as it came, nulls included, and the code as the text "200" is
    // accepted like a number.
    EXPECT_EQ(FilterState::shared().dicExternalLinkInfo(), reply.toVariantMap());
    const QVariantMap expectedFile{
        {QStringLiteral("userTypeUrlLinkSrvRes"),
         QVariantMap{{QStringLiteral("code"), QStringLiteral("200")},
                     {QStringLiteral("menuNameAndUrl"),
                      QVariantList{QVariantMap{{QStringLiteral("name"), QStringLiteral("Help")}}}}}}};
    // A property list has no null value, so both null entries are left out of the file: the Help
    // entry keeps its name and loses its url, and banner is gone.
    EXPECT_EQ(savedFile(QStringLiteral("ExternalLinksData.json")), expectedFile);
}

TEST_F(ConfigurationServices, ReaderConfigurationFileHoldsTheReplyByteForByte)
{
    signedInAs(QStringLiteral("pupil"));
    // Spacing and escapes that a re-serialisation would change.
    const QByteArray body = "{ \"object\" : {\"code\":\"200\",\n \"configReaderJson\": "
                            "\"[{\\\"demoschool\\\":{\\\"Smil\\\":\\\"A\\\",\\\"x\\\":\\\"\\u00e9\\\"}},"
                            "{\\\"default\\\":{\\\"Smil\\\":\\\"B\\\"}}]\"}}\n";
    DemoUserServices::setReaderConfigReply(demo.server(), body);
    runReaderConfiguration();
    EXPECT_EQ(readerFile(), body);
    // The tenant's entry and the default entry are merged: demoschool gives Smil "A" and x "é",
    // default gives Smil "B". The default's value wins where both have the key, and x stays
    // because default lacks it.
    EXPECT_EQ(FilterState::shared().dicReaderConfigParamInfo(),
              (QVariantMap{{QStringLiteral("Smil"), QStringLiteral("B")}, {QStringLiteral("x"), QStringLiteral("é")}}));
    EXPECT_EQ(demo->lastQuery(kReaderPath).value(QStringLiteral("devicetype")), QStringLiteral("mac"));

    // Nothing changes on a failure, a refused token or a list without the tenant.
    auto unchanged = [&] {
        // The bytes and one merged value are compared, as file and memory are stored separately
        // and either could change alone.
        EXPECT_EQ(readerFile(), body);
        EXPECT_EQ(FilterState::shared().dicReaderConfigParamInfo().value(QStringLiteral("Smil")), QStringLiteral("B"));
    };
    // The code is 200, but neither entry is for demoschool. Had the default been applied by
    // itself, Smil would now read "C".
    DemoUserServices::setReaderConfigReply(
        demo.server(),
        R"({"object":{"code":200,"configReaderJson":"[{\"default\":{\"Smil\":\"C\"}},{\"default\":{}}]"}})");
    runReaderConfiguration();
    unchanged();
    // Here the tenant is in the list and the code 500 is the reason to refuse it.
    DemoUserServices::setReaderConfigReply(demo.server(),
                                           R"({"object":{"code":500,"configReaderJson":"[{\"demoschool\":{}},{}]"}})");
    runReaderConfiguration();
    unchanged();
    DemoUserServices::setReaderConfigReply(demo.server(), {});
    for (const NamedFault &f : faultsFor(kReaderPath)) {
        SCOPED_TRACE(f.name);
        demo->addFault(f.fault);
        runReaderConfiguration();
        unchanged();
    }
    // This comes last because it replaces the token that the requests above needed.
    SessionState::shared().setStrToken(QStringLiteral("not-a-token"));
    runReaderConfiguration();
    unchanged();
}
