/*
 * Exercises the loading overlay that start and stop requests put over a host widget, then on its
 * own the overlay's text layout, and last an image view that cycles through named pictures. The
 * overlay requests take effect through the main queue, so the test pumps it until the widget tree
 * or the count of stops shows the result. That count comes from an observer that is installed for
 * the length of each test. The image view is stepped by calling its timer method directly, so its
 * checks wait for no timer.
 */
#include "ShellFixture.h"

#include "core/ui/UiServices.h"
#include "core/ui/UtilityLoaders.h"
#include "platform/SerialQueue.h"
#include "ui/common/HSProgressView.h"
#include "ui/common/LoaderImageView.h"
#include "ui/common/LottieView.h"

namespace {

class LoaderOverlayTest : public ShellFixture
{
protected:
    void SetUp() override
    {
        ShellFixture::SetUp();
        UiServices::setLoaderStopObserver([this] { ++stops; });
    }
    void TearDown() override
    {
        // Replaced before the base class drains the main queue: a stop handled that late is no
        // longer counted, and no observer is left holding a fixture that is gone.
        UiServices::setLoaderStopObserver({});
        ShellFixture::TearDown();
    }
    int stops = 0;
};

TEST_F(LoaderOverlayTest, TwoStartsFromABackgroundQueueShowOneOverlayThatFollowsItsHost)
{
    auto *panel = new QWidget(root);
    SerialQueue queue(QStringLiteral("test.loader"));
    // Both requests come from outside the main thread, while widgets may only be made on it. The
    // overlay therefore shows up only once the main loop runs below.
    TestSupport::runOnQueue(queue, [&] {
        Utility::startHSLoaderInView(root, QStringLiteral("Preparing"), QStringLiteral("45"));
        Utility::startHSLoaderInView(root);
    });
    ASSERT_TRUE(TestSupport::runMainUntil([&] { return root->findChildren<HSProgressView *>().size() == 1; }));
    // The wait above ends as soon as one overlay exists. Draining the queue lets the second start
    // be handled too, so a wrongly added second overlay would be counted.
    TestSupport::processMainQueue();
    const QList<HSProgressView *> overlays = root->findChildren<HSProgressView *>();
    ASSERT_EQ(overlays.size(), 1);
    HSProgressView *overlay = overlays.first();
    EXPECT_EQ(overlay->tag(), Utility::HSLoaderTag);
    EXPECT_EQ(overlay->geometry(), root->rect());
    EXPECT_TRUE(overlay->hsLoader()->isAnimationPlaying());
    EXPECT_TRUE(overlay->hsLoader()->isLoaded());

    window->resize(1000, 700);
    // The root is the window's content, so it takes the new size once the resize has been
    // processed; the overlay must follow without another start.
    ASSERT_TRUE(TestSupport::runMainUntil([&] { return root->size() == QSize(1000, 700); }));
    EXPECT_EQ(overlay->geometry(), root->rect());

    // An overlay deeper down counts: a start on the host adds none.
    Utility::stopHSLoaderInView(root);
    Utility::startHSLoaderInView(panel);
    Utility::startHSLoaderInView(root, QStringLiteral("Again"), QString());
    ASSERT_TRUE(
        TestSupport::runMainUntil([&] { return stops == 1 && panel->findChildren<HSProgressView *>().size() == 1; }));
    TestSupport::processMainQueue();
    // The search covers the whole subtree, so the single overlay counted under the root is the one
    // in the panel.
    EXPECT_EQ(root->findChildren<HSProgressView *>().size(), 1);
    // The start on the root was not dropped: it passed its message on to the overlay that the
    // panel already had.
    EXPECT_EQ(panel->findChild<HSProgressView *>()->labelProgressMessage()->text(), QStringLiteral("Again"));

    // Stopping twice: the second finds nothing and only makes the check.
    Utility::stopHSLoaderInView(root);
    Utility::stopHSLoaderInView(root);
    // One stop from before plus these two make three, so the observer is told even when there was
    // no overlay to remove.
    ASSERT_TRUE(TestSupport::runMainUntil([&] { return stops == 3; }));
    TestSupport::processMainQueue();
    EXPECT_TRUE(root->findChildren<HSProgressView *>().isEmpty());
}

TEST_F(LoaderOverlayTest, TextsAndLayout)
{
    // One row of input texts with the labels, positions and animation area they must lead to.
    struct Case
    {
        QString percentage, message;
        bool percentageShown, messageShown;
        QString percentageText, messageText;
        int percentageY, messageY; // from the container's lower edge; -1 not checked
        bool animationFills;
    };
    const QString msg = QStringLiteral("Downloading the reader");
    // "0" counts as a percentage and shows "0 %". A null and an empty string both hide the label,
    // yet its text still becomes " %". A message sits 5 above the lower edge when the percentage
    // label is shown and 25 above it when alone.
    const Case cases[] = {
        {QStringLiteral("45"), msg, true, true, QStringLiteral("45 %"), msg, 80, 5, false},
        {QStringLiteral("0"), msg, true, true, QStringLiteral("0 %"), msg, 80, 5, false},
        {QString(), msg, false, true, QStringLiteral(" %"), msg, -1, 25, false},
        {QStringLiteral(""), msg, false, true, QStringLiteral(" %"), msg, -1, 25, false},
        {QStringLiteral("45"), QString(), true, true, QStringLiteral("45 %"), QString(), 80, 5, false},
        {QString(), QString(), false, false, QStringLiteral(" %"), QString(), -1, -1, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(QString(c.percentage + QLatin1Char('|') + c.message).toStdString());
        std::unique_ptr<HSProgressView> view(HSProgressView::create(QRect(0, 0, 800, 600)));
        view->setTextWithDownloadPercentage(c.percentage, c.message);
        // The view is never shown, so isVisible() would be false for both labels; isHidden() tells
        // whether a label itself was switched off.
        EXPECT_EQ(!view->labelDownloadPercentage()->isHidden(), c.percentageShown);
        EXPECT_EQ(!view->labelProgressMessage()->isHidden(), c.messageShown);
        EXPECT_EQ(view->labelDownloadPercentage()->text(), c.percentageText);
        EXPECT_EQ(view->labelProgressMessage()->text(), c.messageText);
        if (c.percentageY >= 0) {
            EXPECT_EQ(view->labelYFromBottom(view->labelDownloadPercentage()), c.percentageY);
        }
        if (c.messageY >= 0) {
            EXPECT_EQ(view->labelYFromBottom(view->labelProgressMessage()), c.messageY);
        }
        // With neither text the animation gets the whole container; any text limits it to a band
        // of fixed height at the top.
        const QRect band = c.animationFills
                               ? view->viewLoader()->rect()
                               : QRect(0, 0, view->viewLoader()->width(), HSProgressView::AnimationBandHeight);
        EXPECT_EQ(view->hsLoader()->geometry(), band);
    }
}

TEST(LoaderImageViewTest, CyclesItsImages)
{
    LoaderImageView view;
    view.setAnimatingImagesArray({QStringLiteral("dot3.png"), QStringLiteral("dot2.png"), QStringLiteral("dot1.png")});
    view.startAnimating();
    EXPECT_TRUE(view.isAnimating());
    QStringList shown;
    // Four steps over three images: the first step shows the first image, and the fourth wraps
    // round to it again.
    for (int i = 0; i < 4; ++i) {
        view.timerMethod();
        shown << view.currentImageName();
        EXPECT_FALSE(view.pixmap().isNull());
    }
    EXPECT_EQ(shown, (QStringList{QStringLiteral("dot3.png"), QStringLiteral("dot2.png"), QStringLiteral("dot1.png"),
                                  QStringLiteral("dot3.png")}));
    view.startAnimating(); // running: the cycle goes on
    view.timerMethod();
    EXPECT_EQ(view.currentImageName(), QStringLiteral("dot2.png"));
    view.setAnimatingImagesArray({QStringLiteral("dot1.png"), QStringLiteral("missing.png")});
    view.timerMethod(); // index 2 is past the shorter list: wraps
    EXPECT_EQ(view.currentImageName(), QStringLiteral("dot1.png"));
    // The name at index 1 has no picture behind it, which must give a null pixmap and not leave
    // the previous image standing.
    view.timerMethod();
    EXPECT_TRUE(view.pixmap().isNull());
    view.stopAnimating();
    EXPECT_FALSE(view.isAnimating());
    view.startAnimating();
    view.timerMethod();
    EXPECT_EQ(view.currentImageName(), QStringLiteral("dot1.png"));
    // An empty list leaves a step nothing to index; it must clear the picture instead of keeping
    // dot1.png.
    view.setAnimatingImagesArray({});
    view.timerMethod();
    EXPECT_TRUE(view.pixmap().isNull());
}

} // namespace
