// The filter data built from a reply, the reader configuration entry chosen
// for the tenant, and how the configuration services read replies and build
// their requests.
#include "core/services/ConfigurationRequest.h"
#include "core/services/FilterServices.h"
#include "core/services/ReaderConfigurationServices.h"
#include "core/services/TenantSettingsManager.h"
#include "core/state/DataFolders.h"
#include "core/state/Language.h"
#include "core/state/SettingsStore.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// The list of options is left empty because the tests look only at which server categories survive
// and in what order.
QVariantMap serverCategory(const QString &id)
{
    return QVariantMap{{QStringLiteral("id"), id},
                       {QStringLiteral("title"), QString(id + QStringLiteral(" title"))},
                       {QStringLiteral("filterList"), QVariantList{}}};
}

// Keeps the order and adds an empty string for an entry without an id, so comparing the result
// also checks the number of entries.
QStringList ids(const QVariantList &list)
{
    QStringList result;
    for (const QVariant &entry : list)
        result << entry.toMap().value(QStringLiteral("id")).toString();
    return result;
}

// A missing level reads as an empty map or list, so an absent contentFilter looks the same here as
// an empty one.
QVariantList categoriesOf(const QVariantMap &filterData)
{
    return filterData.value(QStringLiteral("userAccSrvRes")).toMap().value(QStringLiteral("contentFilter")).toList();
}

class FilterDataTest : public ::testing::Test
{
protected:
    // The shared state is cleared before the data folder and the settings file are set up, so
    // nothing from an earlier test remains. A failed folder setup is fatal and keeps the test body
    // from running.
    void SetUp() override
    {
        TestSupport::resetAppState();
        ASSERT_TRUE(DataFolders::shared().setDirectoryPathForDownloadedData());
        SettingsStore::shared().createSettingsPlistFile();
        // Sets the language again for each test, since one of them switches to French and the
        // setting is shared.
        Language::setLanguage(QStringLiteral("en"));
    }

    // Puts the user type and the three switches into the shared settings store.
    // filterDataFromReply takes only the reply as its argument, so this has to run before it. All
    // three switches are passed on each call, so no table row depends on the one before it.
    static void signedInAs(const QString &userType, bool classOn, bool teacherOn, bool myOn)
    {
        SettingsStore::shared().dicAppSettings().setValue(CustomLocalizedString("ID_USERDETAIL_TYPE"), userType);
        // A switch is a map holding the text "true" or "false", not a bool.
        auto feature = [](bool on) {
            return QVariantMap{{QStringLiteral("visibilty"), on ? QStringLiteral("true") : QStringLiteral("false")}};
        };
        SettingsStore::shared().dicBookshelfConfigParamInfo().replace(
            {{QLatin1String(FeatureIds::kClassResourcesVisibility), feature(classOn)},
             {QLatin1String(FeatureIds::kTeacherResourcesVisibility), feature(teacherOn)},
             {QLatin1String(FeatureIds::kMyResourcesVisibility), feature(myOn)}});
    }
};

} // namespace

// The rows show how the list is put together: Resources in front, the server's categories in their
// own order, DownloadStatus at the end. Resources appears for both teacher types when two or more
// switches are on. It is absent for a teacher with one switch and for a learner even with all
// three.
TEST_F(FilterDataTest, CategoriesByUserTypeAndResourceSwitches)
{
    const QVariantMap serverReply{
        {QStringLiteral("userAccSrvRes"),
         QVariantMap{{QStringLiteral("code"), 200},
                     {QStringLiteral("coppaEnabled"), QStringLiteral("1")},
                     {QStringLiteral("contentFilter"),
                      QVariantList{serverCategory(QStringLiteral("grade")), serverCategory(QStringLiteral("Subjects")),
                                   serverCategory(QStringLiteral("noSuchFacet"))}}}},
        {QStringLiteral("beside"), QStringLiteral("dropped")}};
    // The whole inner map is replaced, so this reply has no coppaEnabled either; only the code and
    // an empty list remain.
    QVariantMap emptyList = serverReply;
    emptyList[QStringLiteral("userAccSrvRes")] =
        QVariantMap{{QStringLiteral("code"), 200}, {QStringLiteral("contentFilter"), QVariantList{}}};
    // Success without any contentFilter key. The rows using it expect the same as for an empty
    // list: the app's own categories alone.
    const QVariantMap withoutList{{QStringLiteral("userAccSrvRes"), QVariantMap{{QStringLiteral("code"), 200}}}};
    // The unknown id "noSuchFacet" is expected back in place, so server categories are not
    // filtered by id.
    const QStringList server{QStringLiteral("grade"), QStringLiteral("Subjects"), QStringLiteral("noSuchFacet")};
    const QString resources = QStringLiteral("Resources"), download = QStringLiteral("DownloadStatus");

    const struct
    {
        const char *name, *userType;
        bool classOn, teacherOn, myOn;
        QVariantMap reply;
        // An empty resourceOptions means that no Resources category is expected in that row.
        QStringList categoryIds, resourceOptions;
    } cases[] = {
        {"teacher, all three",
         "Teacher",
         true,
         true,
         true,
         serverReply,
         QStringList{resources} + server + QStringList{download},
         {QStringLiteral("Class Resources"), QStringLiteral("Teacher Resources"), QStringLiteral("My Resources")}},
        {"individual teacher, class and my",
         "Individual Teacher",
         true,
         false,
         true,
         serverReply,
         QStringList{resources} + server + QStringList{download},
         {QStringLiteral("Class Resources"), QStringLiteral("My Resources")}},
        {"teacher, one switch only", "Teacher", false, true, false, serverReply, server + QStringList{download}, {}},
        {"learner, all three", "Learner", true, true, true, serverReply, server + QStringList{download}, {}},
        {"teacher, empty server list",
         "Teacher",
         true,
         true,
         true,
         emptyList,
         {resources, download},
         {QStringLiteral("Class Resources"), QStringLiteral("Teacher Resources"), QStringLiteral("My Resources")}},
        {"teacher, code 200 without a list",
         "Teacher",
         false,
         true,
         true,
         withoutList,
         {resources, download},
         {QStringLiteral("Teacher Resources"), QStringLiteral("My Resources")}},
        {"learner, code 200 without a list", "Learner", true, true, true, withoutList, {download}, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        signedInAs(QString::fromLatin1(c.userType), c.classOn, c.teacherOn, c.myOn);
        const QVariantMap data = FilterServices::filterDataFromReply(c.reply);
        const QVariantList categories = categoriesOf(data);
        // Compares the complete list, so position counts as well. The first row must give
        // Resources, grade, Subjects, noSuchFacet, DownloadStatus, in that order.
        EXPECT_EQ(ids(categories), c.categoryIds);
        // The result has one top-level key, so "beside" from the server reply must be gone.
        EXPECT_EQ(data.keys(), QStringList{QStringLiteral("userAccSrvRes")});
        // Only rows that expect Resources may look at the first category this way. In the others
        // the first one is a server category or DownloadStatus, and the list comparison above has
        // already covered it.
        if (!c.resourceOptions.isEmpty()) {
            EXPECT_EQ(ids(categories.first().toMap().value(QStringLiteral("filterList")).toList()), c.resourceOptions);
        }
    }

    // Further server entries are carried over; the local reply has its own.
    signedInAs(QStringLiteral("Learner"), false, false, false);
    // The inner entries next to contentFilter pass through with their types: the code stays the
    // number 200 and coppaEnabled stays text.
    const QVariantMap fromServer =
        FilterServices::filterDataFromReply(serverReply).value(QStringLiteral("userAccSrvRes")).toMap();
    EXPECT_EQ(fromServer.value(QStringLiteral("coppaEnabled")), QStringLiteral("1"));
    EXPECT_EQ(fromServer.value(QStringLiteral("code")), 200);
    // An empty optional means there is no reply at all. The map built in its place carries its
    // code as the text "200", not as a number.
    const QVariantMap local =
        FilterServices::filterDataFromReply(std::nullopt).value(QStringLiteral("userAccSrvRes")).toMap();
    EXPECT_EQ(local.value(QStringLiteral("code")), QStringLiteral("200"));
    EXPECT_EQ(local.value(QStringLiteral("diagMessage")), QStringLiteral("SUCCESS"));
    EXPECT_EQ(local.value(QStringLiteral("showAccountProfile")), QStringLiteral("0"));
}

// Ids and ranges must stay the same in every language because they serve as keys, while the title
// and name shown to the user are translated.
TEST_F(FilterDataTest, OwnIdsAndRangesAreLiteralsOnlyTextsFollowTheLanguage)
{
    // Two switches are the fewest with which the tables above expect Resources, and this test
    // needs that category at index 0.
    signedInAs(QStringLiteral("Teacher"), true, true, false);
    Language::setLanguage(QStringLiteral("fr"));
    const QVariantList categories = categoriesOf(FilterServices::filterDataFromReply(std::nullopt));
    // Fatal because the code below reads both categories by index. Without a reply there are no
    // server categories between them.
    ASSERT_EQ(ids(categories), (QStringList{QStringLiteral("Resources"), QStringLiteral("DownloadStatus")}));

    const QVariantMap download = categories.at(1).toMap();
    EXPECT_EQ(download.value(QStringLiteral("title")), QStringLiteral("État du téléchargement"));
    const QVariantList options = download.value(QStringLiteral("filterList")).toList();
    ASSERT_EQ(options.size(), 2);
    // Comparing the whole map also proves that an option has exactly these three keys, with the
    // range held as text.
    EXPECT_EQ(options.at(0).toMap(), (QVariantMap{{QStringLiteral("id"), QStringLiteral("Downloaded")},
                                                  {QStringLiteral("name"), QStringLiteral("Téléchargés")},
                                                  {QStringLiteral("range"), QStringLiteral("true")}}));
    EXPECT_EQ(options.at(1).toMap().value(QStringLiteral("range")), QStringLiteral("false"));
    // Class Resources comes first among the options because its switch is on and the options
    // follow a fixed order.
    const QVariantMap classResources =
        categories.at(0).toMap().value(QStringLiteral("filterList")).toList().at(0).toMap();
    EXPECT_EQ(classResources.value(QStringLiteral("id")), QStringLiteral("Class Resources"));
    EXPECT_EQ(classResources.value(QStringLiteral("name")), QStringLiteral("Ressources de la classe"));
    EXPECT_EQ(classResources.value(QStringLiteral("range")), QStringLiteral("true"));
}

// The tenant's entry is looked for in the first two list elements only, and a default in the
// second place, or ahead of the tenant, supplies the Smil value. The other keys of the tenant's
// entry, such as font, are kept.
TEST(ReaderConfigSelection, TenantEntryFromTheFirstTwoElements)
{
    // The list is encoded twice: it is first written as compact JSON text, and that text becomes a
    // plain string value inside the outer object. Code reading it has to parse two times.
    auto body = [](const QJsonArray &tables) {
        const QJsonObject object{{QStringLiteral("code"), 200},
                                 {QStringLiteral("configReaderJson"),
                                  QString::fromUtf8(QJsonDocument(tables).toJson(QJsonDocument::Compact))}};
        return QJsonDocument(QJsonObject{{QStringLiteral("object"), object}}).toJson();
    };
    auto element = [](const char *key, const QJsonObject &entry) {
        return QJsonObject{{QString::fromLatin1(key), entry}};
    };
    // Has a key besides Smil, so a result shows whether the entry was merged with the default or
    // replaced by it.
    const QJsonObject tenantA{{QStringLiteral("Smil"), QStringLiteral("A")}, {QStringLiteral("font"), 12}};
    const QJsonObject tenantC{{QStringLiteral("Smil"), QStringLiteral("C")}};
    const QJsonObject defaultB{{QStringLiteral("Smil"), QStringLiteral("B")}};
    // Lacks Smil on purpose. Combined with tenantA it leaves only font 12: the tenant's Smil
    // disappears, and the default's font 10 is not taken over.
    const QJsonObject defaultWithoutSmil{{QStringLiteral("font"), 10}};
    // The outer body is valid JSON, and only the inner text breaks off after the key, so the
    // second parse is the one that fails.
    const QByteArray notJsonList = R"({"object":{"code":200,"configReaderJson":"[{\"demoschool\":"}})";
    // Here both parses succeed, but the inner text is an object where a list is needed.
    const QByteArray objectNotList = R"({"object":{"code":200,"configReaderJson":"{\"demoschool\":{}}"}})";

    const struct
    {
        const char *name;
        QByteArray body;
        // An empty optional means that no entry was chosen, which is different from choosing an
        // entry with no keys.
        std::optional<QVariantMap> expected;
    } cases[] = {
        {"tenant first, default second", body({element("demoschool", tenantA), element("default", defaultB)}),
         QVariantMap{{QStringLiteral("Smil"), QStringLiteral("B")}, {QStringLiteral("font"), 12}}},
        {"default first, tenant second", body({element("default", defaultB), element("demoschool", tenantA)}),
         QVariantMap{{QStringLiteral("Smil"), QStringLiteral("B")}, {QStringLiteral("font"), 12}}},
        {"tenant in both: the second, untouched",
         body({element("demoschool", tenantA), element("demoschool", tenantC)}),
         QVariantMap{{QStringLiteral("Smil"), QStringLiteral("C")}}},
        {"tenant alone beside another tenant", body({element("demoschool", tenantA), element("other", tenantC)}),
         tenantA.toVariantMap()},
        {"default without Smil removes it",
         body({element("demoschool", tenantA), element("default", defaultWithoutSmil)}),
         QVariantMap{{QStringLiteral("font"), 12}}},
        {"default only", body({element("default", defaultB), element("default", defaultB)}), std::nullopt},
        {"one element", body({element("demoschool", tenantA)}), std::nullopt},
        {"tenant third",
         body({element("default", defaultB), element("default", defaultB), element("demoschool", tenantA)}),
         std::nullopt},
        {"tenant id matched exactly", body({element("DemoSchool", tenantA), element("default", defaultB)}),
         std::nullopt},
        {"list text that is no JSON", notJsonList, std::nullopt},
        {"list text holding an object", objectNotList, std::nullopt},
        {"no list text", R"({"object":{"code":200}})", std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Traced for the first row: the tenant gives Smil "A" and font 12, the default gives Smil
        // "B", so the result is Smil "B" with font 12. Swapping the two elements changes nothing.
        // With the tenant in both places the second entry wins whole, so font is gone. A list of
        // one element gives nothing, even if it is the tenant's, and "DemoSchool" does not match
        // "demoschool".
        EXPECT_EQ(ReaderConfigurationServices::selectTenantEntry(c.body, QStringLiteral("demoschool")), c.expected);
    }
}

// The code comes from the body under the given root key, not from the HTTP status, so a 500 whose
// body says 200 still reads as 200.
TEST(ConfigurationReplies, BodyJudgedReplyCodes)
{
    // Takes an optional so that a row can tell missing data from an empty body; both are expected
    // to give 104.
    auto info = [](std::optional<QByteArray> data, int status = 200) {
        ServiceResponseInformation result;
        result.data = std::move(data);
        result.response = URLResponse{status, {}};
        return result;
    };
    const QString root = QStringLiteral("userAccSrvRes");
    const struct
    {
        const char *name;
        ServiceResponseInformation info;
        int code;
        bool hasBody;
    } cases[] = {
        {"number", info(R"({"userAccSrvRes":{"code":200}})"), 200, true},
        {"text with trailing letters", info(R"({"userAccSrvRes":{"code":"200abc"}})"), 200, true},
        {"server code", info(R"({"userAccSrvRes":{"code":403}})"), 403, true},
        {"HTTP status not looked at", info(R"({"userAccSrvRes":{"code":200}})", 500), 200, true},
        {"no data", info(std::nullopt), 104, false},
        {"empty body", info(QByteArray()), 104, false},
        {"not JSON", info("<html>"), 107, false},
        {"a list", info("[]"), 103, false},
        {"an empty object", info("{}"), 103, true},
        {"other root key", info(R"({"object":{"code":200}})"), 103, true},
        {"root without code", info(R"({"userAccSrvRes":{"contentFilter":[]}})"), 103, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Text that cannot be parsed gives 107. Text that parses but has no code under the root
        // key gives 103, whether it is a list, an empty object or an object with another root. A
        // code given as text is read up to its first non-digit, so "200abc" counts as 200.
        const ConfigurationRequest::Reply reply = ConfigurationRequest::readBody(c.info, root);
        EXPECT_EQ(reply.code, c.code);
        // The body is kept whenever the parsed root is an object, even if the code is 103. So "{}"
        // has a body and "[]" has none, though both share that code.
        EXPECT_EQ(reply.body.has_value(), c.hasBody);
    }
}

// Left raw, the ampersand in the company name would start a new parameter and the hash would cut
// the query off as a fragment. A plus sign may be read as a space by a server, so it is escaped as
// well.
TEST(ConfigurationReplies, EachQueryValueIsEncodedAsOneComponent)
{
    const HttpRequest request = ConfigurationRequest::get(
        QStringLiteral("http://127.0.0.1:8765/services/configuration/getDeviceConfigInfo.json"),
        {{QStringLiteral("deviceType"), QStringLiteral("Mac")},
         {QStringLiteral("companyName"), QStringLiteral("A&B School=1#2+3/é")}});
    // The encoded bytes are compared because a decoded form would hide which characters were
    // escaped. The space must be %20, the é its two UTF-8 bytes %C3%A9, and the parameters keep
    // the order in which they were passed.
    EXPECT_EQ(request.url.toEncoded(),
              QByteArray("http://127.0.0.1:8765/services/configuration/getDeviceConfigInfo.json"
                         "?deviceType=Mac&companyName=A%26B%20School%3D1%232%2B3%2F%C3%A9"));
    EXPECT_EQ(request.method, QByteArray("GET"));
    // The caller passes no timeout, so this value of 30 seconds is one that get sets itself.
    EXPECT_EQ(request.timeoutMs, 30000);
}
