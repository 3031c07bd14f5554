// The demo tenant's audio, HTML and PDF products opened by the pupil: audio
// from the library plays its private copy in the real media screen, a game
// in a folder opens through the folder's segue, and a PDF goes to the
// desktop's document opener as a file URL.
#include "DemoCatalogue.h"
#include "core/app/ApplicationRoot.h"
#include "core/bookshelf/BookshelfManager.h"
#include "core/launch/ProductLauncher.h"
#include "core/state/DataFolders.h"
#include "support/ProductFolders.h"
#include "support/RecordingDocuments.h"
#include "support/TestText.h"
#include "ui/bookshelf/BrowseFilesViewController.h"
#include "ui/bookshelf/LibraryDemoFixture.h"
#include "ui/bookshelf/LibraryGridView.h"
#include "ui/bookshelf/LibraryTileDelegate.h"
#include "ui/bookshelf/LibraryViewController.h"
#include "ui/media/MediaUiServices.h"
#include "ui/media/MiscProductLaunchViewController.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMouseEvent>

using Part = LibraryTileDelegate::Part;

namespace {

class MediaLaunchDemo : public LibraryDemoFixture<SignInTesting::RecordingAlerts>
{
protected:
    static void SetUpTestSuite()
    {
        LibraryDemoFixture::SetUpTestSuite();
        UiServices::installMediaImplementations();
    }
    void SetUp() override
    {
        // 101 to 112: the audio 102, the PDF 105 and, in folder 110, 112
        // made a game the pupil has.
        prepare(12, "pupil");
        DemoCatalogue::setEntryValue(demo.server(), s("112"), s("productType"), s("game"));
        DemoCatalogue::setEntryValue(demo.server(), s("112"), s("isAvlToTeachers"), 0);
    }
    void TearDown() override
    {
        if (auto *media = qobject_cast<MiscProductLaunchViewController *>(PresentationStack::shared().top()))
            media->back();
        TestSupport::processMainQueue();
        LibraryDemoFixture::TearDown();
    }

    static bool isReady(const QString &id)
    {
        const QVariantMap record = BookshelfManager::singletonInstance()->bookShelfProductsData().get().value(id);
        return record.value(s("isProductDownloaded")).toString() == s("true") &&
               record.value(s("isProductExtracted")).toString() == s("true");
    }
    // Downloads the product from its tile (unless it is ready), then opens it
    // with a click on it.
    static MiscProductLaunchViewController *downloadAndOpen(LibraryGridScreen *screen, const QString &id)
    {
        if (!isReady(id))
            clickTile(screen, id, Part::MainButton);
        if (!TestSupport::runMainUntil([&] { return isReady(id); }, 30000))
            return nullptr;
        ShelfPopulation::waitForWorker();
        TestSupport::processMainQueue();
        clickTile(screen, id, Part::Body);
        TestSupport::runMainUntil(
            [] { return qobject_cast<MiscProductLaunchViewController *>(PresentationStack::shared().top()); }, 10000);
        return qobject_cast<MiscProductLaunchViewController *>(PresentationStack::shared().top());
    }
    static QString contentOf(const char *id, const char *name)
    {
        return ProductFolders::folder(s(id)) + s("/") + s(name);
    }

    RecordingDocuments documents;
};

} // namespace

TEST_F(MediaLaunchDemo, AudioPlaysItsCopyAFolderGameTakesTheFolderSegueAndAPdfGoesToTheOpener)
{
    LibraryViewController *library = signIn("pupil", [](const QStringList &shelf) {
        return shelf.contains(s("102")) && shelf.contains(s("105")) && shelf.contains(s("110"));
    });
    ASSERT_NE(library, nullptr);

    // Audio from the library: the media screen plays the private copy.
    MiscProductLaunchViewController *media = downloadAndOpen(library, s("102"));
    ASSERT_NE(media, nullptr);
    EXPECT_TRUE(media->isMediaMode());
    const QString copy = DataFolders::shared().dataDownloadPath() + s("/content/.launchedProduct/102.mp3");
    EXPECT_EQ(media->productPath(), copy);
    EXPECT_TRUE(QFileInfo(copy).isFile());
    media->back();
    TestSupport::processMainQueue();
    ASSERT_EQ(PresentationStack::shared().top(), library);

    // A game in a folder (whose products the shelf keeps as single files, so
    // its pages are put in place here): the folder screen's own segue, its
    // start page "index.html".
    for (const char *page : {"index.htm", "index.html"})
        ProductFolders::write(s("112"), s(page), QByteArray("<h1>") + page + "</h1>");
    BookshelfManager::singletonInstance()->bookShelfProductsData().modify([](auto &records) {
        records[s("112")].insert(s("isProductDownloaded"), s("true"));
        records[s("112")].insert(s("isProductExtracted"), s("true"));
        records[s("112")].insert(s("productProgess"), s("1.0"));
    });
    library->openFolder(s("110"));
    TestSupport::processMainQueue();
    auto *folder = qobject_cast<BrowseFilesViewController *>(PresentationStack::shared().top());
    ASSERT_NE(folder, nullptr);
    ASSERT_TRUE(TestSupport::runMainUntil([folder] { return folder->arrProductList().contains(s("112")); }));
    media = downloadAndOpen(folder, s("112"));
    ASSERT_NE(media, nullptr);
    const QList<QObject *> stack = PresentationStack::shared().screens();
    ASSERT_GE(stack.size(), 2);
    EXPECT_EQ(stack.at(stack.size() - 2), folder);
    EXPECT_FALSE(media->isMediaMode());
    EXPECT_EQ(media->productPath(), contentOf("112", "index.html"));
    media->back();
    TestSupport::processMainQueue();
    ASSERT_EQ(PresentationStack::shared().top(), folder);
    SignInTesting::pressKey(folder->libraryCollectionView(), Qt::Key_Escape);
    TestSupport::processMainQueue();
    ASSERT_EQ(PresentationStack::shared().top(), library);

    // "PDF": downloaded from its tile, opened as the dispatch's document row
    // opens it; the opener gets the file URL of "105.pdf", no screen opens.
    clickTile(library, s("105"), Part::MainButton);
    ASSERT_TRUE(TestSupport::runMainUntil([] { return isReady(s("105")); }, 30000));
    auto bookshelf = BookshelfManager::singletonInstance();
    bookshelf->preserveLaunchProductID(s("105"));
    bookshelf->setLaunchedProductType(s("PDF"));
    ApplicationRoot::productLauncher()->launchMiscellaneousProduct(s("105"));
    TestSupport::processMainQueue();
    EXPECT_EQ(documents.opened, QStringList{contentOf("105", "105.pdf")});
    EXPECT_EQ(PresentationStack::shared().top(), library);
    EXPECT_TRUE(alerts.messages.isEmpty()) << alerts.messages.join(s("|")).toStdString();
}
