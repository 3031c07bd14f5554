// The demo tenant's audio and video, downloaded by the teacher from their
// tiles and opened from the library, a folder and the product's details: each
// road ends in the real media screen on top, playing the product's own file.
#include "DemoCatalogue.h"
#include "LaunchDemoFixture.h"
#include "core/bookshelf/BookshelfManager.h"
#include "support/ProductFolders.h"
#include "support/TestText.h"
#include "ui/bookshelf/BrowseFilesViewController.h"
#include "ui/bookshelf/LibraryViewController.h"
#include "ui/details/ProductDetailViewController.h"

#include <QAudioDevice>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMediaDevices>
#include <QMediaPlayer>
#include <QPushButton>

#include <tuple>

namespace {

// Signs in once and takes six products through the same steps: download from the tile, open by one
// of three roads, compare the played file with the product's own byte for byte, and close again.
// SetUp first turns two children of a folder into media products on the server, so that the folder
// road has something to play. The cases share one library and one screen stack, so each must leave
// the stack as the next expects it. The folder stays open between its two cases.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(unreadable)");
}

class LibraryMediaDemo : public LaunchDemoFixture<SignInTesting::RecordingAlerts>
{
protected:
    // 101 to 124 for the teacher: the audio 102 and 114 and the videos 103 and
    // 115 among the class resources; the children of folder 110 made an audio
    // (111) and a video (112). A folder's products are single files, which the
    // server holds as uploaded.
    void SetUp() override
    {
        LaunchDemoFixture::SetUp();
        prepare(24, "teacher");
        // The first entry names std::tuple so that the list's type can be deduced; later ones can
        // be bare braces. For 111 the name becomes 111/111.mp3, used both under the packages
        // folder and in the download address, so the two must stay in step.
        for (const auto &[id, type, extension] : {std::tuple{"111", "audio", "mp3"}, {"112", "video", "mp4"}}) {
            const QString name = s(id) + s("/") + s(id) + s(".") + s(extension);
            ASSERT_TRUE(QDir().mkpath(demo->dataDir() + s("/packages/") + s(id)));
            // QFile::copy does not overwrite and fails if the target exists, so a file already
            // there has to go first.
            QFile::remove(demo->dataDir() + s("/packages/") + name);
            ASSERT_TRUE(
                QFile::copy(s(DEMO_MEDIA_DIR "/sample.") + s(extension), demo->dataDir() + s("/packages/") + name));
            DemoCatalogue::setEntryValue(demo.server(), s(id), s("productType"), s(type));
            DemoCatalogue::setEntryValue(demo.server(), s(id), s("downloadPath"),
                                         QString(demo->baseUrl() + s("/packages/") + name));
        }
    }

    // Null when anything else is on top, so it serves both as a question and as access to the
    // screen; folderOnTop works the same way.
    static ProductDetailViewController *detailOnTop()
    {
        return qobject_cast<ProductDetailViewController *>(PresentationStack::shared().top());
    }
    static BrowseFilesViewController *folderOnTop()
    {
        return qobject_cast<BrowseFilesViewController *>(PresentationStack::shared().top());
    }

    LibraryViewController *library = nullptr;
};

enum class Road { Library, Details, Folder };

} // namespace

TEST_F(LibraryMediaDemo, AudioAndVideoOpenInTheMediaScreenFromTheLibraryAFolderAndTheirDetails)
{
    // The four products opened from the library or their details must be on the shelf before the
    // first tile is pressed; 111 and 112 are reached later through their folder.
    library = signIn("teacher", [](const QStringList &shelf) {
        return shelf.contains(s("102")) && shelf.contains(s("103")) && shelf.contains(s("114")) &&
               shelf.contains(s("115"));
    });
    ASSERT_NE(library, nullptr) << alerts.messages.join(s("|")).toStdString();
    // Without an audio output an audio file may never advance, so on such a machine the position
    // is checked for the videos only.
    const bool soundSink = !QMediaDevices::audioOutputs().isEmpty();

    struct Case
    {
        Road road;
        const char *id;
        const char *extension;
    };
    // The folder last: its products show once the teacher picks their own resources.
    const Case cases[] = {
        {Road::Library, "102", "mp3"}, {Road::Library, "103", "mp4"}, {Road::Details, "114", "mp3"},
        {Road::Details, "115", "mp4"}, {Road::Folder, "111", "mp3"},  {Road::Folder, "112", "mp4"},
    };
    for (const Case &c : cases) {
        const QString id = s(c.id);
        SCOPED_TRACE(id.toStdString());
        LibraryGridScreen *grid = library;
        if (c.road == Road::Folder) {
            // True only for 111. Going back from its player leaves the folder on top, so 112 finds
            // it open and uses it again.
            if (!folderOnTop()) {
                BookshelfManager::singletonInstance()->setSelectedResourceType(2);
                library->updateFilters();
                // The filters take effect later, so the folder must be listed before it is opened.
                ASSERT_TRUE(TestSupport::runMainUntil([&] { return library->arrProductList().contains(s("110")); }));
                ShelfPopulation::waitForWorker();
                TestSupport::processMainQueue();
                library->openFolder(s("110"));
                TestSupport::processMainQueue();
            }
            grid = folderOnTop();
            ASSERT_NE(grid, nullptr);
        }
        download(grid, id);
        // The screen that should present the player and be on top again once it closes: the grid
        // for a tile, the details screen for the details road.
        ViewController *presenter = grid;
        if (c.road == Road::Details) {
            press(grid, id, Part::InfoButton);
            // All three must hold before the launch button is used: the details are on top, they
            // are those of this product, and their interface, with the button in it, has been
            // built.
            ASSERT_TRUE(TestSupport::runMainUntil([&] {
                ProductDetailViewController *detail = detailOnTop();
                return detail && detail->selectedProductID() == id && detail->isInterfaceBuilt();
            }));
            presenter = detailOnTop();
            detailOnTop()->buttonProductLaunch()->click();
        } else {
            press(grid, id, Part::Body);
        }
        ASSERT_TRUE(waitForLaunchScreen());
        MiscProductLaunchViewController *screen = launchScreen();
        EXPECT_EQ(screen->presentingViewController(), presenter);
        EXPECT_TRUE(screen->isMediaMode());
        // It plays the private copy in the launch folder, not the product's own file.
        const QString file = screen->productPath();
        EXPECT_EQ(QFileInfo(file).fileName(), id + s(".") + s(c.extension));
        EXPECT_EQ(QFileInfo(file).dir().dirName(), s(".launchedProduct"));
        // Comparing the contents shows that the private copy is complete and belongs to this
        // product, which its name alone would not.
        EXPECT_EQ(readAll(file), readAll(ProductFolders::folder(id) + s("/") + id + s(".") + s(c.extension)));
        ASSERT_NE(screen->player(), nullptr);
        EXPECT_EQ(screen->player()->source(), QUrl::fromLocalFile(file));
        // The extension is a plain character pointer; the string_view makes this compare the text
        // and not the addresses.
        if (soundSink || c.extension == std::string_view("mp4")) {
            EXPECT_TRUE(TestSupport::runMainUntil([screen] { return screen->player()->position() > 500; }, 20000))
                << screen->player()->errorString().toStdString();
        }
        // The messages are not cleared between cases, so an alert raised in one case also fails
        // the later ones; the first failing trace names the product that caused it.
        EXPECT_TRUE(alerts.messages.isEmpty()) << alerts.messages.join(s("|")).toStdString();

        screen->back();
        ASSERT_TRUE(TestSupport::runMainUntil([&] { return PresentationStack::shared().top() == presenter; }));
        // Only the details road leaves a second screen to close. The next case looks for its tile
        // in the library, so the library must be on top again first.
        if (ProductDetailViewController *detail = detailOnTop()) {
            detail->back();
            ASSERT_TRUE(TestSupport::runMainUntil([&] { return PresentationStack::shared().top() == library; }));
        }
    }
}
