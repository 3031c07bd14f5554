// The decisions of the runtime-package checks that need no server: which
// assessment player to take, and which Corvel release entries are safe and
// which installed modules are current.
#include "core/packages/AssessmentPlayerService.h"
#include "core/packages/CorvelPlayerService.h"
#include "core/state/DataFolders.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QUrlQuery>

#include <gtest/gtest.h>

namespace {

using Action = AssessmentPlayerService::Action;

} // namespace

// decide() compares the recorded number with the server's. Without a record, server number 48414
// still gives the built-in player and 48415 a download, so the server must be above 48414 to win.
// With a record, only a higher server number leads to a download, and a missing one changes
// nothing.
TEST(AssessmentDecision, TakesOnlyNewerNumbersAndTheBuiltInWithoutARecord)
{
    // Both are invalid variants and differ only in name, so that the rows read as "no record" and
    // "no server answer".
    const QVariant none;
    const QVariant missing;
    struct Row
    {
        QVariant recorded, server;
        // The text "null" as a record must behave like no record at all. "100000" checks that
        // values are compared as numbers, because as text it would sort before "48414". "48415.5"
        // is not a whole number and is ignored, although it is larger than the record.
        Action expected;
    } rows[] = {
        {none, QStringLiteral("48414"), Action::InstallBuiltIn},
        {none, QStringLiteral("48415"), Action::DownloadServerPackage},
        {none, QStringLiteral("100000"), Action::DownloadServerPackage},
        {none, missing, Action::InstallBuiltIn},
        {QStringLiteral("null"), QStringLiteral("48414"), Action::InstallBuiltIn},
        {QStringLiteral("null"), QStringLiteral("48415"), Action::DownloadServerPackage},
        {QStringLiteral("null"), QStringLiteral("100000"), Action::DownloadServerPackage},
        {QStringLiteral("null"), missing, Action::InstallBuiltIn},
        {QStringLiteral("48413"), QStringLiteral("48414"), Action::DownloadServerPackage},
        {QStringLiteral("48413"), QStringLiteral("48415"), Action::DownloadServerPackage},
        {QStringLiteral("48413"), QStringLiteral("100000"), Action::DownloadServerPackage},
        {QStringLiteral("48413"), missing, Action::Nothing},
        {QStringLiteral("48414"), QStringLiteral("48414"), Action::Nothing},
        {QStringLiteral("48414"), QStringLiteral("48415"), Action::DownloadServerPackage},
        {QStringLiteral("48414"), QStringLiteral("100000"), Action::DownloadServerPackage},
        {QStringLiteral("48414"), missing, Action::Nothing},
        // A JSON number counts as its digits; no downgrade.
        {QStringLiteral("48415"), 48415.0, Action::Nothing},
        {QStringLiteral("48415"), QStringLiteral("48000"), Action::Nothing},
        {QStringLiteral("48414"), QStringLiteral("48415.5"), Action::Nothing},
    };
    for (const Row &row : rows) {
        // The casts make gtest compare and print plain numbers when a row fails.
        EXPECT_EQ(int(AssessmentPlayerService::decide(row.recorded, row.server)), int(row.expected))
            << "recorded " << row.recorded.toString().toStdString() << ", server "
            << row.server.toString().toStdString();
    }
}

TEST(AssessmentDecision, TheStatusQueryCarriesTheTokenAsItIs)
{
    // Each special character could damage a query if left bare: "&" would start a new parameter,
    // "%" would begin an escape, and "+" is read as a space by form decoding.
    const QString token = QStringLiteral("ab+cd/ef=&x=1 %");
    const QUrl url =
        AssessmentPlayerService::statusAddress(QStringLiteral("https://tenant.example"), token, QStringLiteral("iOS"));
    const QUrlQuery query(url);
    EXPECT_EQ(query.queryItemValue(QStringLiteral("token"), QUrl::FullyDecoded), token);
    // The round trip above is not enough, because QUrlQuery leaves a bare "+" as it is and would
    // return the same token. Only the encoded text shows that "%2B" is sent.
    EXPECT_TRUE(url.query(QUrl::FullyEncoded).contains(QLatin1String("ab%2Bcd")));
    EXPECT_EQ(query.queryItemValue(QStringLiteral("deviceType")), QStringLiteral("iOS"));
    EXPECT_EQ(url.path(), QStringLiteral("/services/secure/assessment/rendering/get-player-status.json"));
}

// Each refused row spoils one field of an otherwise acceptable entry, so a failure points at the
// rule for that field. A structure may have several parts, as in "player/core", but no empty part,
// "..", backslash or leading slash. A version may be text or a number, but not a list.
TEST(CorvelEntries, UnsafeFieldsAreRefused)
{
    // The port is not the https default, so an address that lost it is noticed by the port check
    // below.
    const QUrl domain(QStringLiteral("https://corvel.example:8443"));
    // The parameters are variants so that rows can pass absent values and wrong types, such as the
    // number 5 as a path.
    auto entry = [](const QVariant &name, const QVariant &path, const QVariant &structure, const QVariant &version) {
        return QVariantMap{{QStringLiteral("name"), name},
                           {QStringLiteral("path"), path},
                           {QStringLiteral("structure"), structure},
                           {QStringLiteral("version"), version}};
    };
    const QString okPath = QStringLiteral("/m/core.zip");
    struct Row
    {
        const char *what;
        QVariantMap fields;
        bool accepted;
    } rows[] = {
        {"plain", entry(QStringLiteral("core"), okPath, QStringLiteral("player/core"), QStringLiteral("1.0")), true},
        {"numeric version", entry(QStringLiteral("core"), okPath, QStringLiteral("core"), 2), true},
        {"name with a folder", entry(QStringLiteral("a/core"), okPath, QStringLiteral("core"), QStringLiteral("1")),
         false},
        {"name ..", entry(QStringLiteral(".."), okPath, QStringLiteral("core"), QStringLiteral("1")), false},
        {"no name", entry(QVariant(), okPath, QStringLiteral("core"), QStringLiteral("1")), false},
        {"structure up", entry(QStringLiteral("core"), okPath, QStringLiteral("a/../../x"), QStringLiteral("1")),
         false},
        {"structure absolute", entry(QStringLiteral("core"), okPath, QStringLiteral("/tmp/x"), QStringLiteral("1")),
         false},
        {"structure backslash", entry(QStringLiteral("core"), okPath, QStringLiteral("a\\..\\x"), QStringLiteral("1")),
         false},
        {"structure empty part", entry(QStringLiteral("core"), okPath, QStringLiteral("a//b"), QStringLiteral("1")),
         false},
        {"path to another host",
         entry(QStringLiteral("core"), QStringLiteral("@evil.example/x"), QStringLiteral("c"), QStringLiteral("1")),
         false},
        {"path to another port",
         entry(QStringLiteral("core"), QStringLiteral(":9/x"), QStringLiteral("c"), QStringLiteral("1")), false},
        {"path a number", entry(QStringLiteral("core"), 5, QStringLiteral("c"), QStringLiteral("1")), false},
        {"version a list", entry(QStringLiteral("core"), okPath, QStringLiteral("c"), QVariantList{1}), false},
    };
    for (const Row &row : rows) {
        const auto result = CorvelPlayerService::moduleEntry(row.fields, domain);
        EXPECT_EQ(result.ok(), row.accepted) << row.what << ": " << result.message().toStdString();
        // The entry is read only after ok(), since a refused row has no address to look at.
        if (result.ok()) {
            EXPECT_EQ(result->address.host(), QStringLiteral("corvel.example")) << row.what;
            EXPECT_EQ(result->address.port(), 8443) << row.what;
        }
    }
}

// The installed version is read from version.json in the module's structure folder and compared as
// text, so "1.00" does not match "1.0". Whatever cannot be read as a version text, including the
// JSON number 1 against "1", means a download is required.
TEST(CorvelEntries, AModuleIsCurrentOnlyWithTheSameVersionText)
{
    QTemporaryDir corvel;
    ASSERT_TRUE(corvel.isValid());
    // The folder setting is shared by the whole process, so it has to point at the temporary
    // directory before the service is asked.
    DataFolders::shared().setCorvelDownloadPath(corvel.path());
    struct Row
    {
        const char *what;
        const char *installed; // nullptr: no version.json
        const char *offered;
        bool required;
    } rows[] = {
        {"current", R"({"version":"1.0"})", "1.0", false},
        {"no version.json", nullptr, "1.0", true},
        {"1.0 against 1.00", R"({"version":"1.00"})", "1.0", true},
        {"not JSON", "1.0", "1.0", true},
        {"no version key", R"({"v":"1.0"})", "1.0", true},
        {"version not a text", R"({"version":1})", "1", true},
    };
    int n = 0;
    for (const Row &row : rows) {
        // Each row gets its own folder, m0/inner, m1/inner and so on. In a shared one, the file
        // from the first row would make the "no version.json" row look installed.
        const QString structure = QStringLiteral("m%1/inner").arg(n++);
        const QString folder = corvel.path() + QLatin1Char('/') + structure;
        ASSERT_TRUE(QDir().mkpath(folder));
        // The folder exists even when no file is written, so that row shows that a folder alone
        // does not count as an installed module. The file closes at the end of this block, which
        // puts its content on disk before the check.
        if (row.installed) {
            QFile file(folder + QStringLiteral("/version.json"));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(row.installed);
        }
        CorvelPlayerService::ModuleEntry entry;
        entry.name = QStringLiteral("m");
        entry.structure = structure;
        entry.version = QString::fromLatin1(row.offered);
        EXPECT_EQ(CorvelPlayerService::create()->packageDownloadRequired(entry), row.required) << row.what;
    }
    // The temporary directory is deleted when the test ends, so the shared setting must not keep
    // pointing at it.
    DataFolders::shared().setCorvelDownloadPath({});
}
