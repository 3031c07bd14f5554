// The crop selection in y-up points: hit-testing, press routing, moves,
// resizes with flips and clamps, the aspect lock, and its painting.
#include "core/capture/SCSelectionBorder.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPalette>

#include <optional>

namespace {

using Border = SCSelectionBorder;
// The view has its origin at the bottom left. kSquare leaves 100 points free on each side, so a
// move of more than 100 points has to be held at an edge.
const QSizeF kView(400, 400);
const QRectF kSquare(100, 100, 200, 200);

// Makes a rectangle readable in a failure message.
std::string text(const QRectF &r)
{
    return QStringLiteral("(%1, %2, %3, %4)").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height()).toStdString();
}

// Builds a border in the state a case needs. The lock comes last because switching it on reshapes
// the current selection at once; the ratio and the rectangle have to be in place by then.
Border selection(const QRectF &rect, bool locked = false, QSizeF ratio = {1, 1}, bool offView = false)
{
    Border border;
    border.setAspectRatio(ratio);
    border.setDrawingOffView(offView);
    border.setSelectedRect(rect);
    if (locked)
        border.setLockAspectRatio(true);
    return border;
}

// The defaults matter to the other tests here, which set only what they need: the 1-point border,
// the grid count and the drawing switches.
TEST(SelectionBorder, FreshSelectionHasTheDefaults)
{
    Border border;
    EXPECT_TRUE(border.selectedRect().isNull());
    EXPECT_EQ(border.dashStyle(), Border::SCDashStyleShortDash);
    EXPECT_EQ(border.borderWidth(), 1.0);
    EXPECT_EQ(border.borderColor(), QGuiApplication::palette().color(QPalette::Highlight));
    EXPECT_EQ(border.fillColor().rgb(), border.borderColor().rgb());
    // A tolerance, since a colour stores its alpha in steps and 0.2 may not come back exactly.
    EXPECT_NEAR(border.fillColor().alphaF(), 0.2, 0.01);
    EXPECT_FALSE(border.handleColor().isValid());
    EXPECT_EQ(border.minSize(), QSizeF(100, 100));
    EXPECT_EQ(border.aspectRatio(), QSizeF(1, 1));
    EXPECT_EQ(border.gridLineNumber(), 2u);
    EXPECT_TRUE(border.isDrawingFill() && border.isDrawingHandles() && border.isDrawingGrids());
    EXPECT_FALSE(border.canDrawOffView() || border.canLockAspectRatio());

    // Set before setColors() to show that it changes the border and the fill but leaves the
    // handles' colour alone.
    border.setHandleColor(Qt::green);
    border.setColors(Qt::red);
    EXPECT_EQ(border.borderColor(), QColor(Qt::red));
    // The fill keeps its alpha of 0.2, and 0.2 × 255 is 51.
    EXPECT_EQ(border.fillColor(), QColor(255, 0, 0, 51));
    EXPECT_EQ(border.handleColor(), QColor(Qt::green));
}

// Handles are numbered row by row from the smallest y, left to right, with no number for the
// centre: 1 to 3 at the bottom, 4 and 5 at the sides, 6 to 8 at the top.
TEST(SelectionBorder, HandlePointsAndHits)
{
    const QList<QPointF> points = {{100, 100}, {200, 100}, {300, 100}, {100, 200},
                                   {300, 200}, {100, 300}, {200, 300}, {300, 300}};
    for (int handle = 1; handle <= 8; ++handle)
        EXPECT_EQ(Border::locationOfHandle(handle, kSquare), points[handle - 1]) << handle;
    // A number outside 1 to 8 gives the origin.
    EXPECT_EQ(Border::locationOfHandle(9, kSquare), QPointF(0, 0));

    // Hit squares reach 5 points each way with the lower edge included and the upper not: 95 hits
    // the handle at 100, 105 misses it. The frame works alike, so x = 300 is outside while 299.9
    // is inside. Handle and inside are independent answers: (97, 100) is outside yet on handle 1.
    struct Case
    {
        QPointF point;
        int handle;
        bool inside;
    };
    const Case cases[] = {
        {{95, 95}, 1, false},   {{104.9, 104.9}, 1, true}, {{105, 100}, 0, true},  {{50, 50}, 0, false},
        {{200, 200}, 0, true},  {{97, 100}, 1, false},     {{305, 300}, 0, false}, {{295, 295}, 8, true},
        {{300, 200}, 5, false}, {{299.9, 200}, 5, true},   {{100, 300}, 6, false}, {{200, 95}, 2, false},
    };
    const Border border = selection(kSquare);
    for (const Case &c : cases) {
        // Starts at a value no case expects, so a handle of 0 must have been written by the call.
        int handle = -1;
        EXPECT_EQ(border.mouseIsInFrame(c.point, &handle), c.inside) << c.point.x() << "," << c.point.y();
        EXPECT_EQ(handle, c.handle) << c.point.x() << "," << c.point.y();
    }
    // Overlapping hit squares of a small selection: the lower number wins.
    EXPECT_EQ(Border::handleAtPoint({102, 102}, QRectF(100, 100, 4, 4)), 1);
}

// A handle is asked for before the inside: (102, 102) lies in both and resizes. A press outside
// everything also tracks as a resize, with handle 0, and changes nothing. Only a move hides the
// handles, and the release shows them again.
TEST(SelectionBorder, PressRoutesToMoveOrResize)
{
    struct Case
    {
        QPointF press;
        Border::Tracking tracking;
        int handle;
        bool handlesDrawn;
        QRectF afterRelease;
    };
    // The release's position is the last step: a handle press released where it began still moves that edge.
    const Case cases[] = {
        {{200, 200}, Border::Tracking::Moving, 0, false, kSquare},
        {{97, 100}, Border::Tracking::Resizing, 1, true, {97, 100, 203, 200}},
        {{102, 102}, Border::Tracking::Resizing, 1, true, {102, 102, 198, 198}},
        {{50, 50}, Border::Tracking::Resizing, 0, true, kSquare},
    };
    for (const Case &c : cases) {
        // A fresh border for each case, since the release changes the selection.
        Border border = selection(kSquare);
        border.mousePressed(c.press, kView);
        EXPECT_EQ(border.tracking(), c.tracking);
        EXPECT_EQ(border.trackedHandle(), c.handle);
        EXPECT_EQ(border.isDrawingHandles(), c.handlesDrawn);
        border.mouseReleased(c.press, kView);
        EXPECT_EQ(border.tracking(), Border::Tracking::Idle);
        EXPECT_TRUE(border.isDrawingHandles());
        EXPECT_EQ(border.selectedRect(), c.afterRelease) << text(border.selectedRect());
    }
}

// The offset is added first and the result then held in the view: y 100 − 120 = −20 becomes 0, and
// x 150 + 100 = 250 becomes 400 − 200 = 200. For a selection wider than the view the far edge
// decides, 400 − 500 = −100. Drawing off the view turns the holding off.
TEST(SelectionBorder, MovesAreHeldInsideTheView)
{
    struct Case
    {
        QRectF start;
        QPointF by;
        bool offView;
        QRectF expected;
    };
    const Case cases[] = {
        {kSquare, {30, -120}, false, {130, 0, 200, 200}},
        {{150, 100, 200, 200}, {100, 0}, false, {200, 100, 200, 200}},
        {{10, 100, 500, 100}, {1, 0}, false, {-100, 100, 500, 100}},
        {kSquare, {30, -120}, true, {130, -20, 200, 200}},
        {{150, 100, 200, 200}, {100, 0}, true, {250, 100, 200, 200}},
    };
    for (const Case &c : cases) {
        Border border = selection(c.start, false, {1, 1}, c.offView);
        border.translateBy(c.by.x(), c.by.y(), kView);
        EXPECT_EQ(border.selectedRect(), c.expected) << text(border.selectedRect());
    }
    // Through the tracking: press inside, two moves, the release's position is the last step.
    Border border = selection(kSquare);
    border.mousePressed({200, 200}, kView);
    // Each step moves by the distance from the last position: first to (110, 90), then by (20,
    // −110) to (130, −20), which is held at y 0.
    border.mouseMoved({210, 190}, kView);
    border.mouseReleased({230, 80}, kView);
    EXPECT_EQ(border.selectedRect(), QRectF(130, 0, 200, 200)) << text(border.selectedRect());
}

// Moves one handle to a point while the opposite side stays put. Crossing that side flips the
// selection and returns the number of the handle now under the pointer.
TEST(SelectionBorder, ResizeStepsFlipAndClamp)
{
    struct Step
    {
        QPointF to;
        QRectF expected;
        // The handle returned by the step, not the one passed in.
        int handle;
    };
    struct Case
    {
        const char *name;
        QRectF start;
        bool locked;
        QSizeF ratio;
        int handle;
        QList<Step> steps;
    };
    // Handle 3 pulled to x = 50 crosses the fixed side at 100: the width is 50 and the handle
    // becomes 1. Landing exactly on the fixed corner gives size zero without a flip, so the
    // minimum size does not hold here. Locked, handle 8 at (350, 250) spans 250 by 150 and gives a
    // square of 150. At 2:1 the width stops at 400 − 100 = 300, so the height is 150. The mid-side
    // handle 5 does nothing while locked.
    const Case cases[] = {
        {"3 across x", kSquare, false, {1, 1}, 3, {{{50, 100}, {50, 100, 50, 200}, 1}}},
        {"8 across both",
         kSquare,
         false,
         {1, 1},
         8,
         {{{50, 50}, {50, 50, 50, 50}, 1}, {{49, 49}, {49, 49, 51, 51}, 1}}},
        {"5 clamped to 400", kSquare, false, {1, 1}, 5, {{{450, 120}, {100, 100, 300, 200}, 5}}},
        {"2 moves min y only", kSquare, false, {1, 1}, 2, {{{250, 50}, {100, 50, 200, 250}, 2}}},
        {"4 moves min x only", kSquare, false, {1, 1}, 4, {{{50, 250}, {50, 100, 250, 200}, 4}}},
        {"pointer below 0", kSquare, false, {1, 1}, 1, {{{-20, -30}, {0, 0, 300, 300}, 1}}},
        {"down to zero", kSquare, false, {1, 1}, 8, {{{100, 100}, {100, 100, 0, 0}, 8}}},
        {"locked 8", kSquare, true, {1, 1}, 8, {{{350, 250}, {100, 100, 150, 150}, 8}}},
        {"locked 1", kSquare, true, {1, 1}, 1, {{{120, 80}, {120, 120, 180, 180}, 1}}},
        {"locked 2:1 cut at width", {100, 100, 200, 100}, true, {2, 1}, 8, {{{390, 390}, {100, 100, 300, 150}, 8}}},
        {"locked hidden 5", kSquare, true, {1, 1}, 5, {{{250, 200}, {100, 100, 200, 200}, 5}}},
    };
    for (const Case &c : cases) {
        Border border = selection(c.start, c.locked, c.ratio);
        int handle = c.handle;
        for (const Step &step : c.steps) {
            // The result feeds the next step. After a flip the old number would pull the wrong
            // corner.
            handle = border.resizeByMovingHandle(handle, step.to, kView);
            EXPECT_EQ(border.selectedRect(), step.expected) << c.name << ": " << text(border.selectedRect());
            EXPECT_EQ(handle, step.handle) << c.name;
        }
    }
    // Through the tracking, the flipped handle is carried from step to step.
    Border border = selection(kSquare);
    border.mousePressed({300, 300}, kView);
    border.mouseMoved({50, 50}, kView);
    EXPECT_EQ(border.trackedHandle(), 1);
    border.mouseReleased({49, 49}, kView);
    EXPECT_EQ(border.selectedRect(), QRectF(49, 49, 51, 51)) << text(border.selectedRect());
}

// Covers the reshaping without a pointer: cutting a proposed rectangle at the view, and switching
// the lock on and off.
TEST(SelectionBorder, LockedReshaping)
{
    const Border border = selection(kSquare, false);
    // The top would be 300 + 150 = 450, so the height is cut to 100 and the width follows to keep
    // 1:1. Without the lock argument, or with drawing off the view, the rectangle comes back
    // unchanged.
    EXPECT_EQ(border.frameRectForGraphicBounds({100, 300, 150, 150}, true, 8, kView), QRectF(100, 300, 100, 100));
    EXPECT_EQ(border.frameRectForGraphicBounds({100, 300, 150, 150}, false, 8, kView), QRectF(100, 300, 150, 150));
    const Border offView = selection(kSquare, false, {1, 1}, true);
    EXPECT_EQ(offView.frameRectForGraphicBounds({100, 300, 150, 150}, true, 8, kView), QRectF(100, 300, 150, 150));

    Border locking = selection({100, 100, 300, 200});
    // Locking reshapes at once: 300 by 200 becomes 200 by 200 from the same origin. Unlocking does
    // not bring the old width back.
    locking.setLockAspectRatio(true);
    EXPECT_EQ(locking.selectedRect(), QRectF(100, 100, 200, 200));
    locking.setLockAspectRatio(false);
    EXPECT_EQ(locking.selectedRect(), QRectF(100, 100, 200, 200));
}

// A pen's dash pattern is measured in pen widths, so the lengths in points are divided by the
// border width: 5 points at width 2 is 2.5. A solid line and an unknown style such as 7 both give
// an empty pattern.
TEST(SelectionBorder, DashPatterns)
{
    const struct
    {
        // A plain number, so that a value outside the enumeration can be tried.
        qint64 style;
        qreal width;
        QList<qreal> pattern;
    } cases[] = {
        {0, 1, {}}, {7, 1, {}}, {1, 1, {5, 5}}, {2, 1, {8, 3, 8, 8, 3, 8}}, {1, 2, {2.5, 2.5}},
    };
    for (const auto &c : cases) {
        Border border;
        border.setDashStyle(c.style);
        border.setBorderWidth(c.width);
        EXPECT_EQ(border.dashPattern(), c.pattern) << c.style;
    }
}

// Painting into an image: y-up rows are height − 1 − y.
class SelectionPainting : public ::testing::Test
{
protected:
    // White underneath, so that any painted pixel differs from the ground.
    QImage paint(const Border &border, QSizeF size = kView)
    {
        QImage image(size.toSize(), QImage::Format_ARGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        border.drawContent(painter, size);
        return image;
    }
    // Lets the tests give y upwards as the selection does: in a 400-point view y 100 is image row
    // 299.
    static QColor at(const QImage &image, int x, int yUp) { return image.pixelColor(x, image.height() - 1 - yUp); }
    // True for any pixel that is not pure white, whether the wash, the frame, the border or a
    // handle painted it.
    static bool washed(const QImage &image, int x, int yUp) { return at(image, x, yUp) != QColor(Qt::white); }

    // Red and blue keep border and handles apart, and take the border and handle colours out of
    // the palette's hands.
    Border styled(const QRectF &rect)
    {
        Border border;
        border.setColors(Qt::red);
        border.setHandleColor(Qt::blue);
        border.setSelectedRect(rect);
        return border;
    }
};

// Samples single pixels on both sides of each boundary, so a shift by one point in the painting
// shows up here.
TEST_F(SelectionPainting, WashFrameBorderAndHandles)
{
    const QImage image = paint(styled(kSquare));
    // Wash between the margin and the selection; the margin and the inside stay clear.
    EXPECT_TRUE(washed(image, 50, 50));
    // The margin is one point wide: column 0 stays white and column 1 is washed.
    EXPECT_TRUE(washed(image, 1, 200));
    EXPECT_FALSE(washed(image, 0, 200));
    EXPECT_FALSE(washed(image, 399, 200));
    EXPECT_FALSE(washed(image, 200, 399));
    EXPECT_FALSE(washed(image, 200, 200));
    EXPECT_FALSE(washed(image, 150, 250));
    // The dashed border: 5 on, 5 off along the bottom edge, which straddles rows 99 and 100.
    const auto greenest = [&](int x) { return std::max(at(image, x, 99).green(), at(image, x, 100).green()); };
    const auto reddest = [&](int x) { return std::min(at(image, x, 99).green(), at(image, x, 100).green()); };
    // The dashes start at x = 100 and repeat every 10 points, so 122 lies in a dash (120 to 125)
    // and 127 in the gap after it.
    EXPECT_LT(reddest(122), 50);
    // Red stays high in both rows, which shows that the low green comes from a red line and not
    // from a dark one.
    EXPECT_EQ(at(image, 122, 99).red() + at(image, 122, 100).red() > 400, true);
    EXPECT_GT(greenest(127), 150);
    EXPECT_GT(reddest(127), 150);
    // The 1-point inner frame lies along the inside of the selection (border hidden here).
    Border framed = styled(kSquare);
    // The dashed border runs over the same edge and the handles cover parts of it; both are hidden
    // so that only the inner frame is measured.
    framed.setBorderColor(Qt::transparent);
    framed.setDrawingHandles(false);
    const QImage frame = paint(framed);
    // The frame takes the outermost row and column inside the selection, 299 and 100, and nothing
    // one step further in.
    EXPECT_TRUE(washed(frame, 150, 299));
    EXPECT_FALSE(washed(frame, 150, 298));
    EXPECT_TRUE(washed(frame, 100, 150));
    EXPECT_FALSE(washed(frame, 101, 150));
    // Eight blue handles with a shadow one point right and up.
    for (const QPointF &p : {QPointF(100, 100), QPointF(200, 100), QPointF(300, 200), QPointF(200, 300)})
        EXPECT_EQ(at(image, int(p.x()), int(p.y())), QColor(Qt::blue)) << p.x() << "," << p.y();
    // The handle ends before 105, so this pixel belongs to the shadow alone.
    EXPECT_EQ(at(image, 105, 105).rgb(), QGuiApplication::palette().color(QPalette::Shadow).rgb());
    // The handle's own lower left corner; one column further left is no longer blue.
    EXPECT_EQ(at(image, 95, 95), QColor(Qt::blue));
    EXPECT_NE(at(image, 94, 95), QColor(Qt::blue));
}

// Each switch turns off its own part only: the lock drops the mid-side handles, hiding the handles
// keeps the wash, and hiding the fill removes it.
TEST_F(SelectionPainting, SwitchesAndEmptySelection)
{
    Border locked = styled(kSquare);
    locked.setLockAspectRatio(true);
    const QImage four = paint(locked);
    // Handle 1 is a corner and stays; (200, 100) is handle 2, which the lock makes useless.
    EXPECT_EQ(at(four, 100, 100), QColor(Qt::blue));
    EXPECT_NE(at(four, 200, 100), QColor(Qt::blue));

    Border noHandles = styled(kSquare);
    noHandles.setDrawingHandles(false);
    const QImage bare = paint(noHandles);
    EXPECT_NE(at(bare, 200, 100), QColor(Qt::blue));
    EXPECT_TRUE(washed(bare, 50, 50));

    Border noFill = styled(kSquare);
    noFill.setDrawingFill(false);
    const QImage clear = paint(noFill);
    EXPECT_FALSE(washed(clear, 50, 50));
    EXPECT_FALSE(washed(clear, 150, 297));

    // Empty: no wash and no frame, but the handles, all on the origin.
    const QImage empty = paint(styled(QRectF()));
    EXPECT_FALSE(washed(empty, 50, 50));
    // Handles reach 5 points from their centre, so (2, 2) is covered and (20, 20) is not.
    EXPECT_EQ(at(empty, 2, 2), QColor(Qt::blue));
    EXPECT_FALSE(washed(empty, 20, 20));
}

// Two lines cut 300 points into thirds, at 100 and 200. The count is the number of lines in each
// direction, not of fields, so 0 draws nothing.
TEST_F(SelectionPainting, GridLines)
{
    QImage image(300, 300, QImage::Format_ARGB32);
    image.fill(Qt::white);
    {
        // The inner scope ends the painter before the pixels are read.
        QPainter painter(&image);
        Border::drawGrids(painter, QSizeF(300, 300), QRectF(0, 0, 300, 300), 2);
    }
    // A line on a whole coordinate lies between two pixels, so either neighbour may carry it.
    EXPECT_TRUE(washed(image, 50, 100) || washed(image, 50, 99));
    EXPECT_TRUE(washed(image, 200, 50) || washed(image, 199, 50));
    EXPECT_FALSE(washed(image, 50, 150));
    QImage none(300, 300, QImage::Format_ARGB32);
    none.fill(Qt::white);
    {
        QPainter painter(&none);
        Border::drawGrids(painter, QSizeF(300, 300), QRectF(0, 0, 300, 300), 0);
    }
    // Walks up column 100, which a vertical line would mark and any horizontal line would cross.
    for (int y = 0; y < 300; y += 7)
        EXPECT_FALSE(washed(none, 100, y));
}

} // namespace
