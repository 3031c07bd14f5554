// The bookshelf with a tile in every state and then a folder, drawn in a real
// window; tools/screenshot-library.sh saves both pictures.
#include "LibraryFixture.h"

namespace {

using LibraryScreenshot = LibraryFixture;

// Each product is set up to bring out a different look of the tile. Apart from the ring's value
// the test checks little; the pictures are there to be looked at.
TEST_F(LibraryScreenshot, TilesInEveryStateThenAFolder)
{
    window->resize(1280, 800);
    library->reloadCollectionView();
    showOwnResources(true);
    auto bookshelf = BookshelfManager::singletonInstance();
    // A downloaded and unpacked product with an author and theme "3"; single keys are changed
    // afterwards for the states that differ.
    const auto book = [](const char *title, const char *type) {
        QVariantMap values = readyProduct(title, type);
        values.insert(s("author"), s("R. Author"));
        values.insert(s("readerThemeId"), s("3"));
        return values;
    };
    addProduct(s("200"), {{s("title"), s("Class folder")}, {s("folder"), s("true")}});
    addProduct(s("201"), {{s("title"), s("Not downloaded")}, {s("author"), s("A. Writer")}});
    addProduct(s("202"), {{s("title"), s("Downloading")}, {s("productProgess"), s("0.4")}});
    addProduct(s("203"), {{s("title"), s("Stopped part-way")}, {s("productProgess"), s("0.62")}});
    QVariantMap unpacking = book("Unpacking", "PDF");
    // Downloaded but not unpacked yet, which sets this tile apart from the ready PDF in 210.
    unpacking.insert(s("isProductExtracted"), s("false"));
    addProduct(s("204"), unpacking);
    addProduct(s("205"), book("Reader theme on its way", "ePub"));
    QVariantMap forced = book("Forced update", "video");
    forced.insert(s("ContentVersion"), s("2"));
    forced.insert(s("NewContentVersion"), s("1"));
    forced.insert(s("ForceUpdate"), s("true"));
    addProduct(s("206"), forced);
    // A copy of the forced one, so the versions are the same and only the title and ForceUpdate
    // differ.
    QVariantMap optional = forced;
    optional.insert(s("title"), s("Optional update with a title long enough to wrap"));
    optional.insert(s("ForceUpdate"), s("false"));
    addProduct(s("207"), optional);
    QVariantMap tool = book("External tool", "EXT_RESOURCE");
    tool.insert(s("launchToolType"), s("PSSX"));
    addProduct(s("208"), tool);
    addProduct(s("209"), book("Web link", "link"));
    addProduct(s("210"), book("Ready to read", "PDF"));
    addProduct(s("211"), {{s("title"), s("Inside the folder")}, {s("parent"), s("200")}});
    addProduct(s("212"), {{s("title"), s("Also inside")}, {s("parent"), s("200")}});
    bookshelf->bookShelfProductsData().modify([](auto &records) {
        // Products 202 and 203 both have a partial progress; this flag is what makes 202 a running
        // download and leaves 203 stopped.
        records[s("202")].insert(s("isProductDownloading"), s("true"));
        for (const char *id : {"206", "207"}) {
            records[s(id)].insert(s("ContentVersion"), s("2"));
            records[s(id)].insert(s("NewContentVersion"), s("1"));
        }
    });
    // Product 205 is then given this theme id, so it alone waits for a theme; the other books keep
    // "3".
    bookshelf->arrReaderThemesDownloading().set({s("3x")});
    bookshelf->bookShelfProductsData().modify(
        [](auto &records) { records[s("205")].insert(s("readerThemeId"), s("3x")); });
    // Folder 200 gets no thumbnail, so it shows the folder picture. The hue moves on by 37 for
    // each id, 237 for 201 and 274 for 202, so neighbouring tiles are easy to tell apart.
    for (int id = 200; id <= 212; ++id)
        if (id != 200)
            writeThumbnail(QString::number(id), QColor::fromHsv((id * 37) % 360, 120, 200));

    // Products 211 and 212 belong to the folder and are left out, because populate() shows exactly
    // the ids it gets.
    const QStringList ids{s("200"), s("201"), s("202"), s("203"), s("204"), s("205"),
                          s("206"), s("207"), s("208"), s("209"), s("210")};
    populate(library, ids);
    // Pictures of the tiles in view decoded, then drawn.
    library->libraryCollectionView()->viewport()->repaint();
    // The repaint above makes the visible tiles ask for their pictures, which starts the decoding
    // that is waited for here.
    TilePictureCache::shared().waitForDecodes();
    TestSupport::processMainQueue();
    // The running download moves on through the bookshelf's progress event.
    bookshelf->downloads().updateProgressBar(0.73f, s("202"));
    TestSupport::processMainQueue();
    // Row 2 is product 202. The progress was passed as a float, and 0.73f is not exactly 0.73 as a
    // double, hence the tolerance.
    EXPECT_NEAR(stateOf(library, 2).ringFraction, 0.73, 1e-6);
    library->libraryCollectionView()->viewport()->repaint();
    const QImage shelf = window->grab().toImage();
    ASSERT_FALSE(shelf.isNull());

    library->openFolder(s("200"));
    auto *folder = qobject_cast<BrowseFilesViewController *>(top());
    ASSERT_NE(folder, nullptr);
    folder->populateViewWithProducts({s("211"), s("212")}, false);
    // At least one and not exactly one, because opening the folder may bring a population of its
    // own besides this one.
    ASSERT_TRUE(TestSupport::runMainUntil([&] { return folder->populationsApplied() >= 1; }));
    // Waits until the folder screen has reached the left edge, so it is not caught half-way. The
    // result is not checked: when the time runs out, the test goes on and takes the picture
    // anyway.
    TestSupport::runMainUntil([&] { return folder->pos().x() == 0; }, 2000);
    folder->libraryCollectionView()->viewport()->repaint();
    TilePictureCache::shared().waitForDecodes();
    TestSupport::processMainQueue();
    // The first repaint asks for the pictures, this one draws them once they are decoded.
    folder->libraryCollectionView()->viewport()->repaint();
    const QImage folderShot = window->grab().toImage();

    // Without this variable nothing is saved and the test only proves that the screens can be
    // drawn.
    const QString path = qEnvironmentVariable("DODIZI_SCREENSHOT");
    if (!path.isEmpty()) {
        ASSERT_TRUE(shelf.save(path));
        QString folderPath = path;
        // "shelf.png" gives "shelf-folder.png". The path has to contain ".png", or both pictures
        // would go to the same file.
        folderPath.replace(QStringLiteral(".png"), QStringLiteral("-folder.png"));
        ASSERT_TRUE(folderShot.save(folderPath));
    }
}

} // namespace
