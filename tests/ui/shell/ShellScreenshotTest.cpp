// The main window with a loader and a progress ring over a stand-in screen.
// tools/screenshot-shell.sh runs this under Xvfb and keeps the picture.
#include "ShellFixture.h"

#include "core/ui/UtilityLoaders.h"
#include "ui/common/HSProgressView.h"
#include "ui/common/LottieView.h"
#include "ui/common/MLCircularIndicator.h"

#include <QGridLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace {

using ShellScreenshot = ShellFixture;

TEST_F(ShellScreenshot, MainWindowWithLoaderAndRing)
{
    window->setWindowTitle(QStringLiteral("Dodizi"));
    // These widgets are not in the layout added below and would lie over the picture. Two parents
    // up from the nested button is the outer plain view, so hiding that hides the whole nest.
    for (QWidget *w : {static_cast<QWidget *>(root->button), root->nestedButton->parentWidget()->parentWidget(),
                       static_cast<QWidget *>(root->offOnPurpose)})
        w->hide();
    auto *layout = new QVBoxLayout(root);
    auto *title = new QLabel(QStringLiteral("Library (stand-in screen)"));
    QFont titleFont = title->font();
    titleFont.setPixelSize(22);
    title->setFont(titleFont);
    layout->addWidget(title);
    auto *grid = new QGridLayout;
    for (int i = 0; i < 6; ++i) {
        auto *tile = new QLabel(QStringLiteral("Book %1").arg(i + 1));
        tile->setAlignment(Qt::AlignCenter);
        tile->setMinimumSize(160, 200);
        tile->setStyleSheet(QStringLiteral("background:#d9e2ec; border-radius:6px;"));
        // Three tiles to a row: the fifth, with i = 4, lands in row 1, column 1. Column 3 stays
        // free for the ring.
        grid->addWidget(tile, i / 3, i % 3);
    }
    auto *ring = new MLCircularIndicator;
    ring->setFixedSize(90, 90);
    ring->setIndicatorWidth(8);
    ring->setPercentage(0.456);
    grid->addWidget(ring, 0, 3, Qt::AlignCenter);
    layout->addLayout(grid);
    layout->addStretch();
    window->resize(900, 620);

    Utility::startHSLoaderInView(root, QStringLiteral("Downloading the reader"), QStringLiteral("45"));
    HSProgressView *overlay = nullptr;
    // The overlay is looked up again on each try, as it is missing until the start has been
    // handled. Waiting beyond frame 10 makes sure the animation is under way in the picture.
    ASSERT_TRUE(TestSupport::runMainUntil([&] {
        overlay = root->findChild<HSProgressView *>();
        return overlay && overlay->hsLoader()->currentFrame() > 10;
    }));
    // 0.456 is cut down to 45 and not rounded up to 46.
    EXPECT_EQ(ring->updateText(ring->percentage()).text, QStringLiteral("45%"));
    // Renders the window's widgets into an image, so nothing else on the screen can get into it.
    const QImage shot = window->grab().toImage();
    ASSERT_FALSE(shot.isNull());
    // The backdrop darkens the screen: a corner pixel is darker than the
    // window background.
    EXPECT_LT(shot.pixelColor(5, shot.height() - 5).lightness(), 120);
    const QString path = qEnvironmentVariable("DODIZI_SCREENSHOT");
    // Without the variable the test still makes its checks and just writes no file.
    if (!path.isEmpty()) {
        ASSERT_TRUE(shot.save(path));
    }
}

} // namespace
