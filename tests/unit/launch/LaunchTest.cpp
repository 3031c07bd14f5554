// The least launches: the dispatch by type, the file each type opens, the
// segue of the screen on top and the learning records that follow.
#include "core/launch/ProductLauncher.h"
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
#include <QTemporaryDir>

namespace {

using ProductFolders::folder;
using ProductFolders::write;

// Adds a short way to shelve a product to LaunchFixture. The tests write the files a type opens,
// launch, run the queues and then compare segues, opened documents, learning records and the
// launch context.
class Launch : public LaunchFixture
{
protected:
    // The record holds a type and a title and no download flags, since the launches tested here do
    // not need them the way opening a book in the reader does.
    void put(const QString &id, const char *type, const char *title = "A title")
    {
        ProductRecord record{{s("productType"), s(type)}, {s("title"), s(title)}};
        bookshelf->bookShelfProductsData().modify([&](auto &records) { records.insert(id, record); });
    }
};

} // namespace

// The type decides which file is opened, and the screen on top decides the segue's name: the same
// video leaves a folder through the BrowseProducts segue and the details through the ProductDetail
// one. Under a screen without a segue the learning records are still written.
TEST_F(Launch, TheContextIsSetBeforeTheTypeChoosesTheRoad)
{
    struct Case
    {
        const char *name;
        const char *type; // nullptr: no record
        const char *file;
        ScreenKind top;
        const char *segue; // nullptr: none
        bool records;
    };
    const Case cases[] = {
        {"audio from the library", "audio", "7.mp3", ScreenKind::Library, "LibraryToMiscProductLaunchIdentifier", true},
        {"video from a folder", "video", "7.mp4", ScreenKind::Folder, "BrowseProductsToMiscProductLaunchIdentifier",
         true},
        {"video from the details", "video", "7.mov", ScreenKind::ProductDetail,
         "ProductDetailToMiscProductLaunchIdentifier", true},
        {"simulation from a folder", "simulation", "index.htm", ScreenKind::Folder,
         "BrowseProductsToMiscProductLaunchIdentifier", true},
        {"Course in any case", "Course", "index.html", ScreenKind::Library, "LibraryToMiscProductLaunchIdentifier",
         true},
        {"game from the details", "game", "index.html", ScreenKind::ProductDetail,
         "ProductDetailToMiscProductLaunchIdentifier", true},
        {"audio under another screen: records, no segue", "audio", "7.mp3", ScreenKind::Other, nullptr, true},
        // A document goes to the desktop's application: no segue, the attempt record only.
        {"pdf", "pdf", "7.pdf", ScreenKind::ProductDetail, nullptr, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ui.calls.clear();
        records.clear();
        documents.opened.clear();
        QDir(folder(s("7"))).removeRecursively();
        put(s("7"), c.type, "Seven");
        QString path = write(s("7"), s(c.file));
        show(c.top);
        // A marker value. The launched path is replaced only when a segue takes place, so
        // "earlier" must survive for the document and for the launch under another screen.
        LaunchContext::shared().setLaunchedProductPath(s("earlier"));

        launcher->launchProduct(s("7"));
        // Audio and video open once their private copy is made.
        Queues::shared().operationsQueue().drain();
        TestSupport::processMainQueue();
        // Audio and video are opened from a copy that keeps the file's name under
        // content/.launchedProduct, so the expected path changes: 7.mp3 is expected there and not
        // in the product's folder. The other types open the original file.
        const bool media = QByteArray(c.type) == "audio" || QByteArray(c.type) == "video";
        if (media)
            path = data.path() + s("/content/.launchedProduct/") + s(c.file);

        EXPECT_EQ(bookshelf->launchBookID(), s("7"));
        EXPECT_EQ(bookshelf->launchedProductType(), s(c.type));
        EXPECT_EQ(bookshelf->launchBookTitle(), s("Seven"));
        EXPECT_EQ(segues(), c.segue ? QStringList{s("segue:top:") + s(c.segue)} : QStringList());
        EXPECT_EQ(bookshelf->launchedProductPath(), c.segue ? path : s("earlier"));
        // A document gets the attempt record alone, because the time spent in another application
        // is not followed here; the other types get both records, the attempt first.
        EXPECT_EQ(records, c.records ? (QStringList{s("setTinCanForAttemptingProduct:7"),
                                                    s("initializeTinCanForTimeSpentOnProduct")})
                                     : QStringList{s("setTinCanForAttemptingProduct:7")});
        EXPECT_EQ(documents.opened, c.records ? QStringList() : QStringList{path});
    }
}

// Two different failures: without a record there is no type to dispatch on and the format alert
// appears, while a known type without its file is missing content and gets archived.
TEST_F(Launch, AMissingRecordReadsNullAndAMissingFileTakesTheContentNotFoundRoad)
{
    show(ScreenKind::Library);
    launcher->launchProduct(s("8"));
    // Read before the main queue runs, which shows that launchProduct fills in the context before
    // it returns.
    EXPECT_EQ(bookshelf->launchedProductType(), s("(null)"));
    EXPECT_EQ(bookshelf->launchBookTitle(), s("(null)"));
    TestSupport::processMainQueue();
    EXPECT_EQ(ui.alertMessages(), QStringList{CustomLocalizedString("ID_FILE_FORMAT_NOT_SUPPORTED_MSG")});
    ui.calls.clear();

    for (const char *type : {"audio", "video", "game"}) {
        SCOPED_TRACE(type);
        ui.alertRequests.clear();
        put(s("9"), type);
        write(s("9"), s("other.mp4")); // not a name the type opens
        launcher->launchProduct(s("9"));
        // Audio and video go through the operations queue, so their alert may be raised only after
        // it has drained.
        Queues::shared().operationsQueue().drain();
        TestSupport::processMainQueue();
        EXPECT_TRUE(segues().isEmpty());
        EXPECT_TRUE(records.isEmpty());
        // The teacher's wording is expected because this fixture, unlike BookLaunch, does not set
        // the user type to student.
        EXPECT_EQ(ui.alertMessages(), QStringList{CustomLocalizedString("ID_CONTENT_NOT_FOUND_MSG_TEACHER")});
        EXPECT_TRUE(bookshelf->arrArchiveEBooks().get().contains(s("9")));
        // Emptied so that the next type has to archive the product itself for its check to pass.
        bookshelf->arrArchiveEBooks().set({});
    }
}

// The choice follows a fixed order of names for the type and not the order in which the files were
// written. Video takes .mp4, then .mov, then .avi, and the name must be the product id, so
// movie.mp4 is passed over. A simulation prefers index.htm, a game index.html.
TEST_F(Launch, EachTypeOpensItsFirstFileByName)
{
    struct Case
    {
        const char *type;
        QStringList files;
        const char *opened; // nullptr: none
    };
    const Case cases[] = {
        {"video", {s("5.mov"), s("5.mp4"), s("5.avi")}, "5.mp4"},
        {"video", {s("5.avi"), s("5.mov")}, "5.mov"},
        {"video", {s("5.avi")}, "5.avi"},
        {"video", {s("5.mp3"), s("movie.mp4")}, nullptr},
        {"audio", {s("5.mp3"), s("5.mp4")}, "5.mp3"},
        {"simulation", {s("index.html"), s("index.htm")}, "index.htm"},
        {"course", {s("index.html")}, "index.html"},
        {"game", {s("index.htm"), s("index.html")}, "index.html"},
        {"game", {s("index.htm")}, "index.htm"},
        {"ePub", {s("index.html")}, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.type) + " " + c.files.join(s(",")).toStdString());
        // Files of the case before would change which name comes first, so the folder starts empty
        // each time.
        QDir(folder(s("5"))).removeRecursively();
        for (const QString &name : c.files)
            write(s("5"), name);
        EXPECT_EQ(ProductLauncher::launchFilePath(s("5"), s(c.type)),
                  c.opened ? folder(s("5")) + s("/") + s(c.opened) : QString());
    }
    // A folder named like the file is no file; an id that is no product id names nothing.
    QDir(folder(s("5"))).removeRecursively();
    // A folder called 5.mp4 carries the preferred video name, so a check for mere existence would
    // wrongly return it.
    QDir().mkpath(folder(s("5")) + s("/5.mp4"));
    EXPECT_EQ(ProductLauncher::launchFilePath(s("5"), s("video")), QString());
    // Gives product 5 a page that a game would open, so the empty result below comes from the id
    // "../5" and not from a missing file.
    write(s("5"), s("index.html"));
    EXPECT_EQ(ProductLauncher::launchFilePath(s("../5"), s("game")), QString());
}

// Releasing the bookshelf manager must also empty the credentials it stored. They live in
// LaunchContext, which outlasts the manager, so they are read from there.
TEST_F(Launch, SignOutEmptiesTheCredentialRecord)
{
    bookshelf->setDicPSSData({{s("username"), s("u")}, {s("password"), s("p")}});
    BookshelfManager::releaseSingletonInstance();
    EXPECT_TRUE(LaunchContext::shared().dicPSSData().isEmpty());
}

// open() sets the launch id at once, but for "ebook" and "ePub" it waits for the pull before
// launching. The match is exact, so "EPUB" is launched without a pull, as are the types that do
// not use the reader.
TEST_F(Launch, OpenPullsAReaderBooksDataFirstAndHandsItsIdAlong)
{
    const struct
    {
        const char *type;
        bool pulled;
    } cases[] = {{"ebook", true}, {"ePub", true}, {"EPUB", false}, {"video", false}, {"link", false}};
    QStringList pulls;
    std::function<void()> openAfterPull;
    // Keeps the continuation instead of running it, which lets the test look at the state between
    // the pull and the launch.
    pull = [&](const QString &productId, std::function<void()> open) {
        pulls << productId;
        openAfterPull = std::move(open);
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.type);
        pulls.clear();
        openAfterPull = nullptr;
        // Without this the type from the case before would remain, and an empty type could not
        // show that the launch is still waiting.
        LaunchContext::shared().clearLaunchTexts();
        put(s("7"), c.type);
        launcher->open(s("7"));
        EXPECT_EQ(LaunchContext::shared().launchBookID(), s("7"));
        EXPECT_EQ(pulls, c.pulled ? QStringList{s("7")} : QStringList());
        // Launched at once, or only once the pull lets the book open.
        EXPECT_EQ(LaunchContext::shared().launchedProductType(), c.pulled ? QString() : s(c.type));
        if (openAfterPull) {
            openAfterPull();
            EXPECT_EQ(LaunchContext::shared().launchedProductType(), s(c.type));
        }
        // Finishes what this launch has queued, so that none of it runs during the next case or
        // after the test's local variables are gone.
        Queues::shared().operationsQueue().drain();
        TestSupport::processMainQueue();
    }
}
