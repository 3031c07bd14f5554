// Pictures of the detail screen in its main states, taken when
// DODIZI_SCREENSHOT_DIR names a folder (tools/screenshot-detail.sh runs this
// on a virtual screen): not downloaded, downloading, unpacking, preparing,
// forced update.
#include "DetailFixture.h"
#include "core/ui/UtilityScreens.h"
#include "ui/bookshelf/Screenshots.h"
#include "ui/common/LoaderImageView.h"

// Each picture follows the same path: addPictured() stores a record and its cover, the test adds
// any state the record alone cannot carry, and shoot() opens the detail screen, waits until it has
// settled, saves the window and closes the screen again. State must be in place before shoot(),
// because the screen is filled from it on opening.
class DetailScreenshot : public DetailFixture
{
protected:
    void SetUp() override
    {
        // The skip returns before the base SetUp, so no window is built and the test body does not
        // run; TearDown still does.
        if (qEnvironmentVariableIsEmpty("DODIZI_SCREENSHOT_DIR"))
            GTEST_SKIP() << "no screenshot folder";
        // Must come first: it switches the statistics on, which the next call reverses, and it
        // prepares the window resized below.
        DetailFixture::SetUp();
        // No statistics requests: the screen shows what its record says.
        showStatistics(false);
        window->resize(1100, 720);
    }
    // A product with a cover the library has loaded.
    void addPictured(const QString &id, QVariantMap values)
    {
        // Replaces any author or description the caller passed; the map is a copy, so the caller's
        // own stays as it was.
        values.insert(s("author"), s("Maria Lindqvist"));
        values.insert(s("description"),
                      s("Follow the river from its spring in the hills to the sea, past mills, bridges and the old "
                        "harbour town. Maps, photographs and short stories for readers from eight years."));
        addProduct(id, values);
        writeThumbnail(id, QColor(46, 120, 180));
        BookshelfManager::singletonInstance()->dicDataOnDisplay().modify([&](auto &pictures) {
            // For product 1 the path ends in "/1_GRID_THUMBNAIL.png".
            const QString path =
                DataFolders::shared().dataDownloadPath() + QLatin1Char('/') + id + s("_GRID_THUMBNAIL.png");
            pictures.insert(id, QVariantMap{{s("gridImage"), path}});
        });
    }
    // ready adds a state's own condition to the common wait for a cover and the end of the fade. A
    // failed ASSERT leaves only this function, so the test goes on to the next picture.
    void shoot(const QString &id, const char *name, const std::function<bool(ProductDetailViewController *)> &ready)
    {
        ProductDetailViewController *detail = open(id);
        ASSERT_NE(detail, nullptr);
        // The fade-in has ended when the screen drops its opacity effect.
        ASSERT_TRUE(TestSupport::runMainUntil(
            [&] { return detail->coversShown() > 0 && !detail->graphicsEffect() && ready(detail); }));
        TestSupport::processMainQueue();
        saveScreenshot(window.get(), name);
        // Turns null when the screen is destroyed, which the raw pointer cannot tell. Waiting for
        // that keeps the old screen out of the next picture.
        QPointer<ProductDetailViewController> gone(detail);
        Utility::dismissViewController(detail);
        ASSERT_TRUE(TestSupport::runMainUntil([&] { return gone.isNull(); }));
    }
};

TEST_F(DetailScreenshot, TheMainStates)
{
    addPictured(s("1"), {{s("title"), s("The River Book")}, {s("productProgess"), s("-1")}});
    shoot(s("1"), "detail-not-downloaded.png", [](auto *) { return true; });

    addPictured(s("2"), {{s("title"), s("The River Book")}, {s("productProgess"), s("0.456")}});
    // Only after addPictured(): setRecordValue() ignores an id that has no record.
    setRecordValue(s("2"), "isProductDownloading", s("true"));
    // The bar is drawn by a delayed step after the screen is filled, so the fade's end alone could
    // be too early.
    shoot(s("2"), "detail-downloading.png",
          [](ProductDetailViewController *d) { return !d->boxFilledProgress()->isHidden(); });

    addPictured(s("3"), {{s("title"), s("The River Book")},
                         {s("productType"), s("ebook")},
                         {s("isProductDownloaded"), s("true")},
                         {s("isProductExtracted"), s("false")}});
    shoot(s("3"), "detail-unpacking.png", [](auto *) { return true; });

    addPictured(s("4"), {{s("title"), s("The River Book")},
                         {s("productType"), s("ebook")},
                         {s("isProductDownloaded"), s("true")},
                         {s("isProductExtracted"), s("true")}});
    BookshelfManager::singletonInstance()->dicPreprocessingMessage().modify([](auto &messages) {
        messages.insert(s("4"), QVariantMap{{s("message"), s("Preparing the pages")}, {s("shouldAnimate"), s("1")}});
    });
    // Waits until the indicator has a current image, so the overlay is not taken without it.
    shoot(s("4"), "detail-preparing.png",
          [](ProductDetailViewController *d) { return !d->otlPreprocessingIndicator()->currentImageName().isEmpty(); });

    // ContentVersion 3 with NewContentVersion 2 gives a waiting update, and ForceUpdate "true"
    // makes it forced instead of optional.
    addPictured(s("5"), {{s("title"), s("The River Book")},
                         {s("productType"), s("ebook")},
                         {s("isProductDownloaded"), s("true")},
                         {s("isProductExtracted"), s("true")},
                         {s("ContentVersion"), s("3")},
                         {s("NewContentVersion"), s("2")},
                         {s("ForceUpdate"), s("true")}});
    shoot(s("5"), "detail-forced-update.png", [](auto *) { return true; });
}
