// Media, documents and external tools: the file each type opens, the
// private media copy, the document opener, the screen each opens on, and
// the external-tool workflow's decisions.
#include "core/launch/ExternalToolLaunch.h"
#include "core/services/ServiceResponseCode.h"
#include "core/services/TincanOperations.h"
#include "core/state/DataFolders.h"
#include "core/state/LaunchContext.h"
#include "core/state/Queues.h"
#include "core/state/SettingsKeys.h"
#include "core/state/SettingsStore.h"
#include "core/ui/PresentationStack.h"
#include "core/util/LocalizedStrings.h"
#include "support/LaunchFixture.h"
#include "support/ProductFolders.h"
#include "support/RecordingDocuments.h"
#include "support/RecordingScreens.h"
#include "support/RecordingUi.h"
#include "support/TestText.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSemaphore>
#include <QTemporaryDir>

#include <sys/stat.h>

namespace {

using ProductFolders::folder;
using ProductFolders::write;

// Launches run through the real launcher while the fixture records what reaches the screens, the
// alerts, the document opener and the Tin Can calls. Each test writes product files, picks the top
// screen with show(), launches, and then compares the recorded lists and the path kept in the
// launch context.
class MediaLaunch : public LaunchFixture
{
protected:
    void SetUp() override
    {
        LaunchFixture::SetUp();
        // The loader shown during a media copy is looked up by view, so the tests need a content
        // view of their own to ask about.
        ui.contentView = &contentView;
    }
    void TearDown() override
    {
        // The switch is set on the class and outlives the test that turned it off. Without this
        // reset, later tests would run with byte copies instead of links.
        ProductLauncher::setMediaCopyHardLinks(true);
        LaunchFixture::TearDown();
    }
    // Folder that receives the media copy. It lies beside the product folders and not inside one,
    // so a launched path under it proves that the copy is played and not the packaged file.
    QString hidden() const { return data.path() + s("/content/.launchedProduct"); }
    // The launch as the dispatch makes it: the type in the context first.
    void launch(const QString &id, const char *type, bool media)
    {
        // Both launcher methods take only the id, so the type has to be in the launch context
        // before either is called.
        bookshelf->preserveLaunchProductID(id);
        bookshelf->setLaunchedProductType(s(type));
        if (media)
            launcher->launchAudioVideo(id);
        else
            launcher->launchMiscellaneousProduct(id);
        // The order matters: the worker makes the copy and hands the rest of the launch to the
        // main queue. Processing the main queue first would let the assertions run before the
        // launch is finished.
        Queues::shared().operationsQueue().drain();
        TestSupport::processMainQueue();
    }
    // SetUp() runs once for a whole test, so a test that loops over a table calls this to keep one
    // row's records out of the next.
    void clearRecords()
    {
        ui.calls.clear();
        ui.alertRequests.clear();
        records.clear();
        // A marker value: a launch that sets no path leaves "earlier" in place, which tells an
        // untouched path from one that was cleared.
        LaunchContext::shared().setLaunchedProductPath(s("earlier"));
    }

    // A bare QObject is enough, because the tests use it only as the key for finding loaders.
    QObject contentView;
};

// Two paths with the same inode number on one file system are hard links to the same bytes. A
// failed stat gives 0, so two absent files would compare equal; check that the files exist before
// relying on equality.
ino_t inodeOf(const QString &path)
{
    struct stat info
    {
    };
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_ino : 0;
}

} // namespace

// Every row uses product 5 and changes only the type and the files. 5.wav and clip.mp4 both fail,
// but differently: the first bears the product's id and is reported as unsupported, the second
// does not and counts as no content. In the first row 5.mp4 is taken although 5.mov sorts before
// it.
TEST_F(MediaLaunch, MediaPlaysFromAPrivateCopyOfTheFirstFileByName)
{
    struct Case
    {
        const char *type;
        QStringList files;
        // A row sets either copy or alert, and the loop branches on copy. The alert key is read
        // only when copy is null, so a new row must fill exactly one of the two.
        const char *copy; // nullptr: none, the content verdict
        const char *alert;
    };
    const Case cases[] = {
        {"video", {s("5.mov"), s("5.mp4")}, "5.mp4", nullptr},
        {"video", {s("5.avi")}, "5.avi", nullptr},
        {"audio", {s("5.mp3"), s("5.mp4")}, "5.mp3", nullptr},
        // A file named after the product that no launch plays: unsupported.
        {"audio", {s("5.wav")}, nullptr, "ID_FILE_FORMAT_NOT_SUPPORTED_MSG"},
        {"video", {s("clip.mp4")}, nullptr, "ID_CONTENT_NOT_FOUND_MSG_TEACHER"},
    };
    show(ScreenKind::Library);
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.type) + " " + c.files.join(s(",")).toStdString());
        clearRecords();
        // Rows share the product folder. A 5.mp3 left over from the third row would be playable in
        // the 5.wav row and hide the unsupported alert.
        QDir(folder(s("5"))).removeRecursively();
        // The content of each file is its own name, so reading the copy back shows which source it
        // was made from.
        for (const QString &name : c.files)
            write(s("5"), name, name.toUtf8());

        launch(s("5"), c.type, true);

        if (c.copy) {
            const QString copy = hidden() + s("/") + s(c.copy);
            EXPECT_EQ(bookshelf->launchedProductPath(), copy);
            QFile file(copy);
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            EXPECT_EQ(file.readAll(), QByteArray(c.copy));
            EXPECT_EQ(segues(), QStringList{s("segue:top:LibraryToMiscProductLaunchIdentifier")});
            // The list comparison includes order: the attempt is recorded before the time
            // measurement starts.
            EXPECT_EQ(records,
                      (QStringList{s("setTinCanForAttemptingProduct:5"), s("initializeTinCanForTimeSpentOnProduct")}));
            // The loader shown for the copy is gone.
            EXPECT_TRUE(ui.allHSLoadersForView(&contentView).isEmpty());
        } else {
            // A refused launch leaves no trace but its alert: the earlier path stays, no screen
            // opens and no Tin Can call is made.
            EXPECT_EQ(bookshelf->launchedProductPath(), s("earlier"));
            EXPECT_TRUE(segues().isEmpty());
            EXPECT_TRUE(records.isEmpty());
            EXPECT_EQ(ui.alertMessages(), QStringList{CustomLocalizedString(c.alert)});
        }
        // The bookshelf is shared by all rows and clearRecords() does not touch this list, so it
        // is emptied here.
        bookshelf->arrArchiveEBooks().set({});
    }
}

TEST_F(MediaLaunch, ARelaunchEmptiesTheLaunchFolderAndTheCopyIsALinkOrBytes)
{
    show(ScreenKind::ProductDetail);
    const QString audio = write(s("5"), s("5.mp3"), "tone");
    write(s("6"), s("6.mp4"), "picture");
    QDir().mkpath(hidden());
    // A leftover planted by hand. The listings below compare the whole folder, so they fail if the
    // launch only adds its file and leaves this one.
    QFile stale(hidden() + s("/stale.mp4"));
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    stale.close();

    launch(s("5"), "audio", true);
    EXPECT_EQ(QDir(hidden()).entryList(QDir::Files), QStringList{s("5.mp3")});
    // Where the file system allows, the copy is a link to the same bytes.
    EXPECT_EQ(inodeOf(hidden() + s("/5.mp3")), inodeOf(audio));

    // From here the copy has to be made byte by byte, which gives the file an inode of its own.
    ProductLauncher::setMediaCopyHardLinks(false);
    launch(s("6"), "video", true);
    EXPECT_EQ(QDir(hidden()).entryList(QDir::Files), QStringList{s("6.mp4")});
    EXPECT_NE(inodeOf(hidden() + s("/6.mp4")), inodeOf(folder(s("6")) + s("/6.mp4")));
    const QFileInfo copied(hidden() + s("/6.mp4"));
    // Readable by the owner only. This is checked on the byte copy because a hard link shares its
    // permissions with the packaged file, so the link has no separate ones to restrict.
    EXPECT_FALSE(copied.permissions().testFlag(QFile::ReadOther) || copied.permissions().testFlag(QFile::ReadGroup));
    EXPECT_EQ(bookshelf->launchedProductPath(), hidden() + s("/6.mp4"));
    EXPECT_EQ(segues().size(), 2);
}

TEST_F(MediaLaunch, ALaterLaunchSupersedesOneStillCopying)
{
    show(ScreenKind::Library);
    write(s("5"), s("5.mp3"));
    write(s("6"), s("6.mp3"));
    // The type is set directly because launch() drains the queue, and that would wait for a worker
    // which this test is deliberately holding.
    bookshelf->setLaunchedProductType(s("audio"));
    // The worker held until both launches are made.
    QSemaphore gate;
    // The task borrows the local semaphore by reference, so the test must release the gate and
    // drain the queue before it returns.
    Queues::shared().operationsQueue().async([&gate] { gate.acquire(); });
    launcher->launchAudioVideo(s("5"));
    launcher->launchAudioVideo(s("6"));
    // The copies are made off the main queue, under the loader.
    TestSupport::processMainQueue();
    // With the worker held, running the main queue must change nothing: no screen has opened and
    // the loader is still up.
    EXPECT_TRUE(segues().isEmpty());
    EXPECT_FALSE(ui.allHSLoadersForView(&contentView).isEmpty());
    gate.release();
    Queues::shared().operationsQueue().drain();
    TestSupport::processMainQueue();
    // Two launches give one segue. The path and the folder below both name product 6, so the copy
    // for product 5 neither opens a screen nor stays behind.
    EXPECT_EQ(segues(), QStringList{s("segue:top:LibraryToMiscProductLaunchIdentifier")});
    EXPECT_EQ(bookshelf->launchedProductPath(), hidden() + s("/6.mp3"));
    EXPECT_EQ(QDir(hidden()).entryList(QDir::Files), QStringList{s("6.mp3")});
}

// Asks for the path only, without launching. The first two rows hold the same two files, yet a
// course gets index.htm and a game index.html, so the type decides. Type and extension match in
// any letter case, and the path keeps the spelling on disk, as with 5.PDF. The type "docx" does
// not accept 5.doc, although "word" does.
TEST_F(MediaLaunch, EachPageAndDocumentTypeOpensItsFirstFileInsideTheProductFolder)
{
    struct Case
    {
        const char *type;
        QStringList files;
        const char *opened; // nullptr: none
    };
    const Case cases[] = {
        {"Course", {s("index.html"), s("index.htm")}, "index.htm"},
        {"game", {s("index.htm"), s("index.html")}, "index.html"},
        {"word", {s("5.docx"), s("5.doc")}, "5.doc"},
        {"Word", {s("5.docx")}, "5.docx"},
        {"excel", {s("5.xlsx")}, "5.xlsx"},
        {"ppt", {s("5.ppt"), s("5.pptx")}, "5.ppt"},
        {"PDF", {s("5.pdf")}, "5.pdf"},
        {"pdf", {s("5.PDF")}, "5.PDF"},
        {"docx", {s("5.doc")}, nullptr},
        // A type that is not one safe extension names no file.
        {"../pdf", {s("5.pdf")}, nullptr},
        {"p/df", {s("5.p")}, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.type) + " " + c.files.join(s(",")).toStdString());
        QDir(folder(s("5"))).removeRecursively();
        for (const QString &name : c.files)
            write(s("5"), name);
        // A null QString equals an empty one in this comparison, so "no file" may come back as
        // either.
        EXPECT_EQ(ProductLauncher::launchFilePath(s("5"), s(c.type)),
                  c.opened ? folder(s("5")) + s("/") + s(c.opened) : QString());
    }
    // A link in the package that leads out of it is no file of the product.
    QDir(folder(s("5"))).removeRecursively();
    write(s("6"), s("6.pdf"));
    QDir().mkpath(folder(s("5")));
    // The link has the expected name and its target exists, so only the target's place outside
    // folder 5 can be the reason for refusing it.
    ASSERT_TRUE(QFile::link(folder(s("6")) + s("/6.pdf"), folder(s("5")) + s("/5.pdf")));
    EXPECT_EQ(ProductLauncher::launchFilePath(s("5"), s("pdf")), QString());
}

// Pages open through a segue named after the top screen and start the time measurement; documents
// go to the opener and do not. With ScreenKind::Other on top a page has no segue and the path
// stays unchanged, yet both Tin Can calls are still made.
TEST_F(MediaLaunch, DocumentsGoToTheDesktopOpenerAndPagesToTheTopScreensSegue)
{
    struct Case
    {
        const char *type;
        const char *file;
        ScreenKind top;
        const char *segue;    // nullptr: none
        const char *document; // the file the opener gets; nullptr: none
        bool hasApplication;
        bool timeSpent;
    };
    const Case cases[] = {
        {"game", "index.html", ScreenKind::Library, "LibraryToMiscProductLaunchIdentifier", nullptr, true, true},
        {"simulation", "index.htm", ScreenKind::Folder, "BrowseProductsToMiscProductLaunchIdentifier", nullptr, true,
         true},
        {"course", "index.htm", ScreenKind::ProductDetail, "ProductDetailToMiscProductLaunchIdentifier", nullptr, true,
         true},
        {"game", "index.html", ScreenKind::Other, nullptr, nullptr, true, true},
        {"PDF", "7.pdf", ScreenKind::Library, nullptr, "7.pdf", true, false},
        {"word", "7.doc", ScreenKind::Folder, nullptr, "7.doc", true, false},
        {"xlsx", "7.xlsx", ScreenKind::ProductDetail, nullptr, "7.xlsx", false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.type);
        clearRecords();
        documents.opened.clear();
        documents.hasApplication = c.hasApplication;
        QDir(folder(s("7"))).removeRecursively();
        const QString path = write(s("7"), s(c.file));
        show(c.top);

        launch(s("7"), c.type, false);

        EXPECT_EQ(segues(), c.segue ? QStringList{s("segue:top:") + s(c.segue)} : QStringList());
        // The context path changes only when a segue is made. It is then the file in the product
        // folder itself, as pages get no private copy.
        EXPECT_EQ(bookshelf->launchedProductPath(), c.segue ? path : s("earlier"));
        EXPECT_EQ(documents.opened, c.document ? QStringList{path} : QStringList());
        // In the xlsx row no application takes the file: the opener is still handed the path, and
        // the user gets the unsupported-format alert.
        EXPECT_EQ(ui.alertMessages(), c.hasApplication
                                          ? QStringList()
                                          : QStringList{CustomLocalizedString("ID_FILE_FORMAT_NOT_SUPPORTED_MSG")});
        QStringList expected{s("setTinCanForAttemptingProduct:7")};
        if (c.timeSpent)
            expected << s("initializeTinCanForTimeSpentOnProduct");
        EXPECT_EQ(records, expected);
    }
    // No document: the content-not-found road, nothing opened.
    clearRecords();
    documents.opened.clear();
    // hasApplication is still false from the last row. The single content-not-found alert
    // therefore also shows that the missing file is noticed before the lack of an application
    // matters.
    QDir(folder(s("7"))).removeRecursively();
    launch(s("7"), "word", false);
    EXPECT_TRUE(documents.opened.isEmpty());
    EXPECT_EQ(ui.alertMessages(), QStringList{CustomLocalizedString("ID_CONTENT_NOT_FOUND_MSG_TEACHER")});
}

TEST(ExternalToolDecisions, CredentialsAndTokenCodesDecideTheRoad)
{
    using ExternalToolLaunch::Next;
    const auto data = [](const char *type, const char *user) {
        return std::optional<QVariantMap>(QVariantMap{{s("toolType"), s(type)}, {s("username"), s(user)}});
    };
    struct Case
    {
        const char *name;
        std::optional<QVariantMap> data;
        // Expected results for the second argument of afterCredentials(): tile for false,
        // validated for true. They differ only for "another tool", which gets the dialog from the
        // tile but an error once validated.
        Next tile;
        Next validated;
    };
    // For PSS, in any letter case, the user name decides: an empty one, "null" and "(null)" all
    // count as none and open the tool at once. PSSX shows the dialog even with "(null)".
    const Case cases[] = {
        {"no answer", std::nullopt, Next::ServicesError, Next::ServicesError},
        {"empty answer", QVariantMap(), Next::ServicesError, Next::ServicesError},
        {"PSS with a name", data("PSS", "ann"), Next::ShowDialog, Next::ShowDialog},
        {"pss without a name", data("pss", "(null)"), Next::OpenTool, Next::OpenTool},
        {"PSS with null", data("PSS", "null"), Next::OpenTool, Next::OpenTool},
        {"PSS with nothing", data("PSS", ""), Next::OpenTool, Next::OpenTool},
        {"PSSX", data("PssX", "(null)"), Next::ShowDialog, Next::ShowDialog},
        {"another tool", data("EXT", "ann"), Next::ShowDialog, Next::ServicesError},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ExternalToolLaunch::afterCredentials(c.data, false), c.tile);
        EXPECT_EQ(ExternalToolLaunch::afterCredentials(c.data, true), c.validated);
    }

    using ExternalToolLaunch::TokenOutcome;
    EXPECT_EQ(ExternalToolLaunch::afterToken(true, 200), TokenOutcome::OpenPage);
    EXPECT_EQ(ExternalToolLaunch::afterToken(false, ServiceResponseCodeOffline), TokenOutcome::OfflineAlert);
    EXPECT_EQ(ExternalToolLaunch::afterToken(false, ServiceResponseCodeNoSavedToken), TokenOutcome::LogOnly);
    // 500 represents a failure code without a branch of its own, which ends in the alert for that
    // code.
    EXPECT_EQ(ExternalToolLaunch::afterToken(false, 500), TokenOutcome::CodeAlert);

    // Each value one query value: a "+" or "&" in the token never splits it.
    EXPECT_EQ(ExternalToolLaunch::launchPageAddress(s("https://t.example"), s("a+b&c=d"), s("106")),
              s("https://t.example/product/launchProduct.htm?token=a%2Bb%26c%3Dd&productid=106"));
}
