/*
 * Drives Utility's text, version, role and link helpers with tables of inputs and expected
 * results. The fixture puts a recording browser and recording alerts where the real ones would go,
 * so what a call does is read afterwards from recorder.opened and alerts.shown. The helpers also
 * depend on shared state: the language, the app settings, the configured host and the
 * forced-offline switch. SetUp brings these to a known state with a loopback host, which counts as
 * connected until a test forces offline.
 */
#include "core/services/UtilityNetwork.h"
#include "core/state/Language.h"
#include "core/state/SettingsKeys.h"
#include "core/state/SettingsStore.h"
#include "core/ui/UiServices.h"
#include "platform/Reachability.h"
#include "support/RecordingBrowser.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QUrl>

namespace {

class RecordingAlerts : public AlertPlatform
{
public:
    QList<AlertRequest> shown;
    void beginAlertSheet(const AlertRequest &request) override { shown.append(request); }
};

// Resets the shared state first, then sets language, browser, alerts and host, so the values set
// here are the ones each test starts from.
class UtilityNetworkTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TestSupport::resetAppState();
        Language::setLanguage(QStringLiteral("en"));
        recorder.install();
        UiServices::setAlerts(&alerts);
        setConfiguredHost(QStringLiteral("127.0.0.1:8765"));
    }
    void TearDown() override
    {
        // The alerts object belongs to the fixture, which is destroyed after TearDown, so its
        // address is withdrawn while it still exists.
        UiServices::setAlerts(nullptr);
        // The switch is static and outlives the fixture. Left on, it would carry over into a later
        // test.
        Reachability::setForcedOffline(false);
    }
    void setConfiguredHost(const QString &host)
    {
        SettingsStore::shared().dicParseXMLElements().setValue(QLatin1String(PathConfigKeys::kConfigurationHost), host);
    }
    void setUserType(const QString &type)
    {
        // The dictionary key is itself a looked-up string, so the language must be set before this
        // is called and stay the same until the type is read.
        SettingsStore::shared().dicAppSettings().setValue(CustomLocalizedString("ID_USERDETAIL_TYPE"), type);
    }
    RecordingBrowser recorder;
    RecordingAlerts alerts;
};

} // namespace

// The searched-for text is the first argument and the text to search is the second. Case is
// ignored, and an empty search text gives false, unlike QString::contains, which finds an empty
// string in any text.
TEST_F(UtilityNetworkTest, SubstringAndPrefixTests)
{
    const struct
    {
        const char *sub, *text;
        bool contains, prefix;
    } cases[] = {
        {"ABC", "abcdef", true, true}, {"ABC", "xxabc", true, false}, {"bc", "ABCD", true, false},
        {"", "abc", false, false},     {"abcd", "abc", false, false}, {"zz", "abc", false, false},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(Utility::containSubString(QString::fromLatin1(c.sub), QString::fromLatin1(c.text)), c.contains)
            << c.sub << " in " << c.text;
        EXPECT_EQ(Utility::hasPrefix(QString::fromLatin1(c.sub), QString::fromLatin1(c.text)), c.prefix)
            << c.sub << " prefix of " << c.text;
    }
    EXPECT_FALSE(Utility::containSubString(QStringLiteral("a"), QString()));
    EXPECT_FALSE(Utility::hasPrefix(QStringLiteral("a"), QString()));
}

// The rows fit one rule: drop the dots, read the digits, and add a zero when only two digits
// remain. So 1.2 gives 12 and then 120, while 2.00.0 gives 2000 as it stands. The results don't
// follow version order when parts differ in width: 2.10 gives 210, below 2.9 at 290.
TEST_F(UtilityNetworkTest, VersionNumbers)
{
    const struct
    {
        const char *text;
        qint64 number;
    } cases[] = {
        {"2.00.0", 2000}, {"1.2.3", 123}, {"1.2", 120}, {"1.20", 120}, {"10", 100}, {"99", 990},       {"100", 100},
        {"2.10", 210},    {"2.9", 290},   {"0.9", 90},  {"", 0},       {"abc", 0},  {" 1.5beta", 150}, {"101.4", 1014},
    };
    for (const auto &c : cases)
        EXPECT_EQ(Utility::versionNumberFromString(QString::fromLatin1(c.text)), c.number) << c.text;
}

// The role is stored as its localized display text and turned back into a code. Code 0 is a
// learner, so a zero must not be taken to mean that no role is set.
TEST_F(UtilityNetworkTest, RoleCodesAndTests)
{
    const struct
    {
        const char *key;
        int code;
        bool teacher, student;
    } cases[] = {
        {"ID_USER_LEARNER_TYPE", 0, false, true},
        {"ID_USER_IND_LEARNER_TYPE", 1, false, true},
        {"ID_USER_TEACHER_TYPE", 2, true, false},
        {"ID_USER_IND_TEACHER_TYPE", 3, true, false},
        {"ID_USER_SCHOOL_ADMIN_TYPE", 4, false, false},
        {"ID_USER_IND_USER_TYPE", 5, false, false},
        {"ID_USER_ECOM_TYPE", 6, false, false},
        {"ID_USER_SUP_ADMIN_TYPE", 9, false, false},
        {"ID_USER_SUP_KELO_SUPER_ADMIN_TYPE", 10, false, false},
        {"SUP_PUBLISHER", 11, false, false},
        {"ID_USER_REPORT_VIEWER_TYPE", 12, false, false},
        {"ID_USER_CUSTOMER_CARE_TYPE", 13, false, false},
        {"ID_USER_CONTENT_AUTHOR_TYPE", 14, false, false},
        {"ID_USER_DISTRICT_ADMIN_TYPE", 7, false, false},
    };
    for (const auto &c : cases) {
        setUserType(CustomLocalizedString(c.key));
        EXPECT_EQ(int(Utility::UserType()), c.code) << c.key;
        EXPECT_EQ(Utility::isUserTypeTeacher(), c.teacher) << c.key;
        EXPECT_EQ(Utility::isUserTypeStudent(), c.student) << c.key;
    }
    // Unknown text and a missing entry are separate cases. Neither may come out as 0, which would
    // make the user a student.
    setUserType(QStringLiteral("Astronaut"));
    EXPECT_EQ(Utility::UserType(), UserRoleNone);
    SettingsStore::shared().dicAppSettings().remove(CustomLocalizedString("ID_USERDETAIL_TYPE"));
    EXPECT_EQ(int(Utility::UserType()), -32768);
    EXPECT_FALSE(Utility::isUserTypeTeacher());
    EXPECT_FALSE(Utility::isUserTypeStudent());
}

TEST_F(UtilityNetworkTest, IntegerArrayKeepsOrder)
{
    EXPECT_EQ(IntegerArray({5, 6, 7}), (QVariantList{qlonglong(5), qlonglong(6), qlonglong(7)}));
    EXPECT_TRUE(IntegerArray({}).isEmpty());
}

TEST_F(UtilityNetworkTest, ConnectivityFollowsTheConfiguredHostAndTheTestSwitch)
{
    for (const char *host : {"127.0.0.1:8765", "localhost:80", "[::1]:9000", "LOCALHOST"}) {
        setConfiguredHost(QString::fromLatin1(host));
        EXPECT_TRUE(Utility::checkInternetConnectivity()) << host;
    }
    // Hosts that aren't loopback are put to the host test alone, so the result doesn't depend on
    // the network of the machine running it.
    EXPECT_FALSE(Reachability::isLoopbackHost(QStringLiteral("school.example.org:443")));
    EXPECT_FALSE(Reachability::isLoopbackHost(QStringLiteral("10.0.0.1")));
    // The configured host is still LOCALHOST, which passed above, so only the switch can turn the
    // answer to false.
    Reachability::setForcedOffline(true);
    EXPECT_FALSE(Utility::checkInternetConnectivity());
}

// Escapes that are already valid stay as they are (%20, %26), while a percent sign without two hex
// digits after it becomes %25. A # becomes %23 and so stays in the path instead of starting a
// fragment.
TEST_F(UtilityNetworkTest, OpensWebAndMailLinksEncodedAsAQuery)
{
    const struct
    {
        QString given;
        QByteArray opened;
    } cases[] = {
        {QStringLiteral("HTTPS://school.example/a b"), "https://school.example/a%20b"},
        {QStringLiteral("http://x.example/p%20q"), "http://x.example/p%20q"},
        {QStringLiteral("https://x.example/login.htm?tenant=a%20b%26c"),
         "https://x.example/login.htm?tenant=a%20b%26c"},
        {QStringLiteral("http://x.example/100%"), "http://x.example/100%25"},
        {QStringLiteral("http://x.example/%zz"), "http://x.example/%25zz"},
        {QStringLiteral("http://x.example/page#part"), "http://x.example/page%23part"},
        {QStringLiteral("https://x.example/\u00e9?q=1&r=2"), "https://x.example/%C3%A9?q=1&r=2"},
        {QStringLiteral("mailto:help@school.example"), "mailto:help@school.example"},
    };
    for (const auto &c : cases) {
        // Emptied for each row, so that a size of 1 means this call opened exactly one link.
        recorder.opened.clear();
        Utility::openSafariControllerWithURL(c.given);
        ASSERT_EQ(recorder.opened.size(), 1) << c.given.toStdString();
        EXPECT_EQ(recorder.opened.first().toEncoded(), c.opened);
    }
}

// The host is loopback here, so these are refused for what they are and not for being offline. The
// refusal is silent: no page and no alert.
TEST_F(UtilityNetworkTest, RefusesLocalFilesAndOtherSchemes)
{
    for (const char *given :
         {"/etc/passwd", "file:///etc/passwd", "javascript:alert(1)", "ftp://x.example/f", "../../secret.txt"}) {
        Utility::openSafariControllerWithURL(QString::fromLatin1(given));
    }
    EXPECT_TRUE(recorder.opened.isEmpty());
    EXPECT_TRUE(alerts.shown.isEmpty());
}

TEST_F(UtilityNetworkTest, OfflineShowsTheOfflineAlertAndOpensNothing)
{
    Reachability::setForcedOffline(true);
    Utility::openSafariControllerWithURL(QStringLiteral("https://school.example/"));
    // The alert may come through the main queue after the call has returned, so that queue is run
    // until it shows. The ASSERT also guards first() against an empty list.
    ASSERT_TRUE(TestSupport::runMainUntil([&] { return !alerts.shown.isEmpty(); }));
    EXPECT_EQ(alerts.shown.first().message, CustomLocalizedString("ID_DEVICE_ACCESS_LIVE_INTERNET_MSG"));
    EXPECT_TRUE(recorder.opened.isEmpty());
}
