/*
 * Shows the bookshelf as wrapped rows of same-size tiles and turns keys into signals for its owner
 * to act on. Painting drives a small loop: after each paint the tile delegate tells whether it
 * drew something moving, and that starts or stops the timer that asks for the next paint.
 * Scrolling and resizing both end by announcing the rows in view. That range and the paging step
 * are measured from the laid-out tiles.
 */
#include "ui/bookshelf/LibraryGridView.h"

#include "ui/bookshelf/LibraryTileDelegate.h"

#include <QKeyEvent>
#include <QScrollBar>

LibraryGridView::LibraryGridView(QWidget *parent) : QListView(parent)
{
    setViewMode(QListView::ListMode);
    setFlow(QListView::LeftToRight);
    setWrapping(true);
    setResizeMode(QListView::Adjust);
    setUniformItemSizes(true);
    // All tiles are laid out in one go, so visualRect can measure a row far below the view too.
    setLayoutMode(QListView::SinglePass);
    // 10 around each tile: 20 between tiles, 20 to the edges with the margins.
    setSpacing(10);
    setViewportMargins(10, 10, 10, 10);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    verticalScrollBar()->setSingleStep(40);
    setMovement(QListView::Static);
    setFrameShape(QFrame::NoFrame);
    setMouseTracking(false);
    m_animation.setInterval(100);
    connect(&m_animation, &QTimer::timeout, viewport(), qOverload<>(&QWidget::update));
}

// The view takes no ownership, and each paint uses the plain pointer kept here, so the delegate
// must live as long as the view paints.
void LibraryGridView::setTileDelegate(LibraryTileDelegate *delegate)
{
    m_delegate = delegate;
    setItemDelegate(delegate);
}

// Keys handled here are accepted even when no tile is current, so on an empty grid they do not
// travel on to the parent.
void LibraryGridView::keyPressEvent(QKeyEvent *event)
{
    const bool alt = event->modifiers() & Qt::AltModifier;
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (currentIndex().isValid())
            Q_EMIT openRequested(currentIndex());
        event->accept();
        return;
    case Qt::Key_Space:
        if (currentIndex().isValid())
            Q_EMIT mainButtonRequested(currentIndex());
        event->accept();
        return;
    case Qt::Key_Menu:
        if (currentIndex().isValid())
            Q_EMIT menuRequested(currentIndex());
        event->accept();
        return;
    case Qt::Key_F10:
        if (event->modifiers() & Qt::ShiftModifier) {
            if (currentIndex().isValid())
                Q_EMIT menuRequested(currentIndex());
            event->accept();
            return;
        }
        break;
    case Qt::Key_Escape:
        Q_EMIT leaveRequested();
        event->accept();
        return;
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
        // By whole rows of tiles: as many rows as the view shows.
        if (model() && model()->rowCount() > 0) {
            const int count = model()->rowCount();
            const QRect first = visualRect(model()->index(0, 0));
            const int stride = first.height() + 2 * spacing();
            int perRow = 1;
            while (perRow < count && visualRect(model()->index(perRow, 0)).top() == first.top())
                ++perRow;
            // With tiles 315 high and a spacing of 10 a row takes 335, so a view 700 high holds 2
            // rows, and at 4 tiles a row the step is 8. The inner qMax keeps the divisor above
            // zero; the outer one moves at least one row in a low window.
            const int step = perRow * qMax(1, viewport()->height() / qMax(1, stride));
            const int current = currentIndex().isValid() ? currentIndex().row() : 0;
            const int target =
                event->key() == Qt::Key_PageDown ? qMin(count - 1, current + step) : qMax(0, current - step);
            setCurrentIndex(model()->index(target, 0));
            scrollTo(currentIndex());
        }
        event->accept();
        return;
    case Qt::Key_Left:
        if (alt) {
            Q_EMIT leaveRequested();
            event->accept();
            return;
        }
        break;
    default:
        break;
    }
    QListView::keyPressEvent(event);
}

// The flag is cleared before the base class paints, because painting tiles only ever raises it;
// read afterwards, it tells about this paint alone.
void LibraryGridView::paintEvent(QPaintEvent *event)
{
    if (m_delegate)
        m_delegate->resetAnimationFlag();
    QListView::paintEvent(event);
    // Repaint while a spinner or the dots are in view, stop when none is.
    const bool animating = m_delegate && m_delegate->paintedAnimation();
    if (animating && !m_animation.isActive())
        m_animation.start();
    else if (!animating && m_animation.isActive())
        m_animation.stop();
}

std::pair<int, int> LibraryGridView::visibleRows() const
{
    if (!model() || model()->rowCount() == 0)
        return {-1, -1};
    const int count = model()->rowCount();
    const QModelIndex first = indexAt(QPoint(15, 15));
    const int firstRow = first.isValid() ? first.row() : 0;
    // Uniform tiles: the rows in view follow from one row's width and height.
    const QRect firstRect = visualRect(model()->index(firstRow, 0));
    int perRow = 1;
    while (firstRow + perRow < count && perRow < 64 &&
           visualRect(model()->index(firstRow + perRow, 0)).top() == firstRect.top())
        ++perRow;
    const int stride = qMax(1, firstRect.height() + 2 * spacing());
    // The two added rows make up for the rounding down and for rows cut at the edges. A height of
    // 700 gives 4; with first row 8 and 4 tiles a row the range becomes 4 to 28, or ends at the
    // last row if that comes sooner.
    const int rowsInView = viewport()->height() / stride + 2;
    // A partly shown row above or below stays configured.
    return {qMax(0, firstRow - perRow), qMin(count - 1, firstRow + perRow * (rowsInView + 1))};
}

void LibraryGridView::announceVisibleRows()
{
    const auto [first, last] = visibleRows();
    Q_EMIT visibleRowsChanged(first, last);
}

void LibraryGridView::scrollContentsBy(int dx, int dy)
{
    QListView::scrollContentsBy(dx, dy);
    announceVisibleRows();
}

void LibraryGridView::resizeEvent(QResizeEvent *event)
{
    QListView::resizeEvent(event);
    announceVisibleRows();
}

// Passes over QListView's own override on purpose. The setting that hides titles does change the
// tile size, so that change needs a new item layout; a dataChanged is not enough for it.
void LibraryGridView::dataChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight, const QList<int> &roles)
{
    // Every tile has the same size whatever its data, so a changed row never
    // moves a tile: only its rectangle is repainted. (QListView would lay all
    // the rows out again and repaint the whole grid for each change.)
    QAbstractItemView::dataChanged(topLeft, bottomRight, roles);
}

// Shares its counter with updateGeometries, and a layout brings geometry updates with it, so
// compare the count before and after an action instead of reading it as a number of layouts.
void LibraryGridView::doItemsLayout()
{
    ++m_relayouts;
    QListView::doItemsLayout();
}

void LibraryGridView::updateGeometries()
{
    ++m_relayouts;
    QListView::updateGeometries();
}
