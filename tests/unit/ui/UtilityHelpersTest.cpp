/*
 * Checks the folder, text and web-data helpers of Utility. The folder tests work on real files
 * below the data folder that the fixture sets, and look both at what is removed and at what must
 * survive outside it. The text tests need no fixture and use tables of cases or sizes measured
 * with Qt's font metrics. The web-data test compares the order of the calls that a RecordingUi
 * notes down.
 */
#include "core/util/UtilityHelpers.h"
#include "core/state/DataFolders.h"
#include "core/state/UtilityFolders.h"
#include "core/ui/UtilityWebCache.h"
#include "support/RecordingUi.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFontMetricsF>
#include <QTemporaryDir>

namespace {

class UtilityHelpersTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TestSupport::resetAppState();
        ASSERT_TRUE(DataFolders::shared().setDirectoryPathForDownloadedData());
        data = DataFolders::shared().dataDownloadPath();
    }
    // Returns void because GoogleTest's ASSERT macros need that. A failure in here ends only this
    // helper, not the test that called it. The file is closed when the QFile goes out of scope, so
    // it is complete on return.
    static void touch(const QString &path)
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("x");
    }
    QString data;
};

TEST_F(UtilityHelpersTest, TempHiddenDirIsRemadeEmpty)
{
    const QString path = Utility::createTempHiddenDir();
    EXPECT_EQ(path, data + QStringLiteral("/content/.launchedProduct"));
    touch(path + QStringLiteral("/clip.mp4"));
    ASSERT_TRUE(QDir().mkpath(path + QStringLiteral("/sub")));
    // The call under test: the folder now holds a file and a subfolder, and it must come back
    // under the same path with both gone.
    EXPECT_EQ(Utility::createTempHiddenDir(), path);
    // Without Hidden a leftover dot file would go unnoticed; without NoDotAndDotDot the entries
    // "." and ".." would make an empty folder look filled.
    EXPECT_TRUE(QDir(path).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
    Utility::removeTempHiddenDir();
    EXPECT_FALSE(QFileInfo::exists(path));
    Utility::removeTempHiddenDir(); // absent: nothing happens
}

TEST_F(UtilityHelpersTest, TempHiddenDirNeedsAnAbsoluteDataFolder)
{
    // Both values would resolve against the working directory, so creating must give a null string
    // and removing must leave the disk alone.
    for (const QString &bad : {QString(), QStringLiteral("relative/data")}) {
        DataFolders::shared().setDataDownloadPath(bad);
        EXPECT_TRUE(Utility::createTempHiddenDir().isNull()) << bad.toStdString();
        Utility::removeTempHiddenDir();
    }
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("relative/data")));
}

TEST_F(UtilityHelpersTest, EmptyingAFolderKeepsTheFolderAndStaysInsideTheDataFolder)
{
    const QString folder = data + QStringLiteral("/userdata/uploads");
    ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("/nested/deeper")));
    touch(folder + QStringLiteral("/a.jpg"));
    touch(folder + QStringLiteral("/.hidden"));
    touch(folder + QStringLiteral("/nested/deeper/b.jpg"));
    // A link to a folder outside: the link goes, the target stays.
    QTemporaryDir outside;
    touch(outside.filePath(QStringLiteral("keep.txt")));
    ASSERT_TRUE(QFile::link(outside.path(), folder + QStringLiteral("/link")));

    Utility::removeAllFilesFromDirectoryAtPath(folder);
    EXPECT_TRUE(QDir(folder).exists());
    // System is added so that a leftover link whose target is missing would be counted too.
    EXPECT_TRUE(QDir(folder).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot));
    EXPECT_TRUE(QFileInfo::exists(outside.filePath(QStringLiteral("keep.txt"))));

    // Refused: outside the data folder, the data folder itself, relative,
    // empty, and a way out through "..".
    for (const QString &refused : {outside.path(), data, QStringLiteral("relative"), QString(),
                                   QString(data + QStringLiteral("/../..") + outside.path())}) {
        // The last path begins with the data folder's own text, so a plain prefix comparison would
        // accept it; the ".." parts have to be resolved first.
        Utility::removeAllFilesFromDirectoryAtPath(refused);
        EXPECT_TRUE(QFileInfo::exists(outside.filePath(QStringLiteral("keep.txt")))) << refused.toStdString();
    }
}

TEST(UtilityTexts, HostedPaths)
{
    // The rows fit a test for "http" or "ftp" at the very start, in upper or lower case, and not a
    // parsed scheme: "httpfoo" counts, while a leading space rules a path out.
    const std::pair<const char *, bool> cases[] = {
        {"HTTPS://example.org", true}, {"ftp://files", true},  {"FtP:x", true}, {"httpfoo", true},
        {" http://x", false},          {"file:///tmp", false}, {"", false},
    };
    for (const auto &[text, hosted] : cases)
        EXPECT_EQ(Utility::isHostedPath(QString::fromUtf8(text)), hosted) << text;
}

TEST(UtilityTexts, EmailAddresses)
{
    // The part before the last "@" must not be empty but may hold spaces or another "@". The
    // domain must end in a dot and at least two letters, so ".o" and ".or1" fail. The row with
    // "\n" guards the end of the match, because "$" in a regular expression can also match before
    // a final newline.
    const std::pair<const char *, bool> cases[] = {
        {"pupil@school.org", true},    {"first last@school.org", true},
        {"a@mail.school.co", true},    {"a@b@school.org", true},
        {"pupil@school.o", false},     {"pupil@school.or1", false},
        {"@school.org", false},        {"pupil@school", false},
        {"pupil@school.org\n", false}, {"", false},
    };
    for (const auto &[text, valid] : cases)
        EXPECT_EQ(Utility::isUserNameAsValidEmailAddresss(QString::fromUtf8(text)), valid) << text;
    EXPECT_FALSE(Utility::isUserNameAsValidEmailAddresss(QString()));
}

TEST(UtilityTexts, HeightIsCappedOrPadded)
{
    QFont font;
    font.setPixelSize(14);
    // The expected height is measured with the same font and wrapping, so the test does not depend
    // on the fonts installed.
    const double line =
        QFontMetricsF(font).boundingRect(QRectF(0, 0, 400, 1000), Qt::TextWordWrap, QStringLiteral("Hello")).height();
    EXPECT_DOUBLE_EQ(Utility::heightOfText(QStringLiteral("Hello"), font, QSizeF(400, 1000)), line + 2);
    const QString longText = QStringLiteral("word ").repeated(200);
    // The cap is the final value: the long text gives 50, not 50 plus the padding of 2. Empty text
    // has height 0 and gives just the padding.
    EXPECT_DOUBLE_EQ(Utility::heightOfText(longText, font, QSizeF(100, 50)), 50.0);
    EXPECT_DOUBLE_EQ(Utility::heightOfText(QString(), font, QSizeF(100, 50)), 2.0);
}

TEST(UtilityTexts, LabelSizeUnderOneFixedDimension)
{
    QFont font;
    font.setPixelSize(14);
    const QString text = QStringLiteral("one two three four five six seven eight nine ten");
    // Mode 1 fixes the height, here 20, and lets the width grow; mode 2 fixes the width, here 60,
    // and lets the height grow.
    const QSizeF oneLine = Utility::returnLabelSizeForText(text, font, 1, 20);
    const QSizeF wrapped = Utility::returnLabelSizeForText(text, font, 2, 60);
    EXPECT_NEAR(oneLine.height(), QFontMetricsF(font).height(), 1.0);
    // Shows that the text is too wide for 60 on one line, so the width limit checked next can only
    // be met by wrapping.
    EXPECT_GT(oneLine.width(), 60);
    EXPECT_LE(wrapped.width(), 60);
    EXPECT_GT(wrapped.height(), 3 * oneLine.height());
    // Another mode and empty text both give a zero size, without the padding that heightOfText
    // adds.
    EXPECT_EQ(Utility::returnLabelSizeForText(text, font, 3, 60), QSizeF(0, 0));
    EXPECT_EQ(Utility::returnLabelSizeForText(QString(), font, 1, 60), QSizeF(0, 0));
}

TEST(UtilityWebData, CachesAndCookies)
{
    // Must exist before the calls below, which report to it without being handed it.
    RecordingUi ui;
    Utility::clearWebviewCacheWithCookies(false);
    EXPECT_EQ(ui.calls, QStringList{QStringLiteral("cache:clear")});
    ui.calls.clear();
    Utility::clearWebviewCacheWithCookies(true);
    EXPECT_EQ(ui.calls, (QStringList{QStringLiteral("cache:clear"), QStringLiteral("cookies:delete")}));
    ui.calls.clear();
    // Puts one step in front of the two that clearing with cookies records.
    Utility::removeCacheDataFromWebView();
    EXPECT_EQ(ui.calls, (QStringList{QStringLiteral("cache:minimal"), QStringLiteral("cache:clear"),
                                     QStringLiteral("cookies:delete")}));
}

} // namespace
