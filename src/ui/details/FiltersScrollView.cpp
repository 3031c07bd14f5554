/*
 * Shows the chosen filters as a row of chips that scrolls between two arrow buttons, with a button
 * that clears them all. reloadData reads the keys from FilterState in the order they were chosen
 * and matches the chips to them, reusing those it has. A chip changes no filter itself: it emits
 * removeRequested with its key, the bar takes the key out of the selection and tells the delegate.
 * The chips follow at the next reloadData, so that must run after each change of the selection.
 */
#include "ui/details/FiltersScrollView.h"

#include "core/bookshelf/FilterSelection.h"
#include "core/state/FilterState.h"
#include "core/util/LocalizedStrings.h"
#include "ui/details/FilterViewController.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>

namespace {

// The clear button's style sheet has a radius of 15, half of this; change the two together.
constexpr int kChipHeight = 30;
const QColor kTextColour(76, 76, 76);
const QColor kBarColour(237, 241, 252, 204);

// Shared by the label and chipSize, so the width measured is that of the text as drawn.
QFont chipFont()
{
    QFont font = QApplication::font();
    font.setPixelSize(14);
    font.setWeight(QFont::Normal);
    return font;
}

} // namespace

CustomFilterCell::CustomFilterCell(const QString &key, const QString &title, QWidget *parent) : QFrame(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(12, 0, 6, 0);
    layout->setSpacing(2);
    m_label = new QLabel(this);
    m_label->setObjectName(QStringLiteral("labelFilterTitle"));
    // Names come from the server: shown as they are, never as markup.
    m_label->setTextFormat(Qt::PlainText);
    m_label->setFont(chipFont());
    QPalette palette = m_label->palette();
    palette.setColor(QPalette::WindowText, kTextColour);
    m_label->setPalette(palette);
    m_cross = new QToolButton(this);
    m_cross->setObjectName(QStringLiteral("btnCrossFilter"));
    m_cross->setText(QStringLiteral("×"));
    m_cross->setAutoRaise(true);
    // The chip itself takes the focus and answers the Delete key, so Tab stops once for each chip.
    m_cross->setFocusPolicy(Qt::NoFocus);
    m_cross->setFixedSize(22, 22);
    m_cross->setPalette(palette);
    layout->addWidget(m_label, 1);
    layout->addWidget(m_cross);
    // Needs the label, so it comes after the widgets are made.
    setFilter(key, title);
    // Queued: the removal rebuilds the chips, this one among them.
    connect(
        m_cross, &QToolButton::clicked, this, [this] { Q_EMIT removeRequested(m_key); }, Qt::QueuedConnection);
}

void CustomFilterCell::setFilter(const QString &key, const QString &title)
{
    // Set ahead of the title check: two filters may have the same title, and a reused chip must
    // still remove the right one.
    m_key = key;
    // A reused chip changes only what differs: each change lays the strip out again.
    if (title == m_title)
        return;
    m_title = title;
    const QSize size = chipSize(title);
    if (size != this->size())
        setFixedSize(size);
    // Only a chip at its widest cuts its text.
    const bool cut = size.width() >= 400;
    // 355 is the widest chip, 400, less the 45 that chipSize adds. The tooltip then carries the
    // full title.
    m_label->setText(cut ? m_label->fontMetrics().elidedText(title, Qt::ElideRight, 355) : title);
    m_label->setToolTip(cut ? title : QString());
}

void CustomFilterCell::paintEvent(QPaintEvent *)
{
    // Drawn here rather than by a style sheet: a bar of many chips is rebuilt
    // on every change of the filter.
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal radius = height() / 2.0;
    painter.setPen(hasFocus() ? QPen(QColor(0, 122, 255), 2) : Qt::NoPen);
    painter.setBrush(Qt::white);
    // Drawn one pixel in, so that the 2-pixel focus ring is not clipped; the radius shrinks with
    // it, from 15 to 14.
    painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), radius - 1, radius - 1);
}

QSize CustomFilterCell::chipSize(const QString &title)
{
    const int text = QFontMetrics(chipFont()).horizontalAdvance(title);
    // The 45 covers the margins (12 + 6), the gap (2) and the cross (22), with 3 to spare. A text
    // of 100 gives 145, one of 10 gives the least, 60, and one of 380 is held at 400.
    return {qBound(60, text + 45, 400), kChipHeight};
}

void CustomFilterCell::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Delete || event->key() == Qt::Key_Backspace) {
        // Sent directly, not queued as for the cross: the chip may be dropped while this handler
        // runs, which works because reloadData deletes it later.
        Q_EMIT removeRequested(m_key);
        return;
    }
    QFrame::keyPressEvent(event);
}

FiltersScrollView::FiltersScrollView(const QRect &frame, QWidget *parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("FiltersScrollView"));
    setGeometry(frame);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(8, 0, 10, 0);
    layout->setSpacing(6);
    m_left = new QToolButton(this);
    m_left->setObjectName(QStringLiteral("btnLeftDirectionScroll"));
    m_left->setArrowType(Qt::LeftArrow);
    m_left->setFocusPolicy(Qt::NoFocus);
    m_right = new QToolButton(this);
    m_right->setObjectName(QStringLiteral("btnRightDirectionScroll"));
    m_right->setArrowType(Qt::RightArrow);
    m_right->setFocusPolicy(Qt::NoFocus);

    m_scrollArea = new QScrollArea(this);
    m_scrollArea->setObjectName(QStringLiteral("scrollViewFilters"));
    m_scrollArea->setFrameShape(QFrame::NoFrame);
    m_scrollArea->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scrollArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scrollArea->setWidgetResizable(true);
    m_scrollArea->setFocusPolicy(Qt::NoFocus);
    m_scrollArea->viewport()->setAutoFillBackground(false);
    // Made without a parent; setWidget below hands it to the scroll area, after its layout is in
    // place as Qt asks.
    m_strip = new QWidget;
    m_strip->setAutoFillBackground(false);
    m_strip->setObjectName(QStringLiteral("collectionViewFilters"));
    auto *stripLayout = new QHBoxLayout(m_strip);
    stripLayout->setContentsMargins(0, 0, 0, 0);
    stripLayout->setSpacing(8);
    // Stays last in the layout and takes the spare width, so a few chips stand together at the
    // left.
    stripLayout->addStretch(1);
    m_scrollArea->setWidget(m_strip);

    m_clearAll = new QPushButton(CustomLocalizedString("ID_FILTER_CLEAR_ALL"), this);
    m_clearAll->setObjectName(QStringLiteral("btnClearAll"));
    m_clearAll->setFont(chipFont());
    m_clearAll->setFixedHeight(kChipHeight);
    // Its own style sheet only: one on the bar would style every chip too.
    m_clearAll->setStyleSheet(QStringLiteral("QPushButton { background: rgb(223, 230, 249); color: rgb(76, 76, 76);"
                                             " border: 0; border-radius: 15px; padding: 0 14px; }"));
    for (QToolButton *button : {m_left, m_right})
        button->setAutoRaise(true);

    layout->addWidget(m_left);
    layout->addWidget(m_scrollArea, 1);
    layout->addWidget(m_right);
    layout->addWidget(m_clearAll);

    connect(m_left, &QToolButton::clicked, this, &FiltersScrollView::scrollToLeft);
    connect(m_right, &QToolButton::clicked, this, &FiltersScrollView::scrollToRight);
    connect(m_clearAll, &QPushButton::clicked, this, &FiltersScrollView::btnClearAllFiltersClicked);
    // The strip's width is known once it is laid out: then its end is shown.
    connect(m_scrollArea->horizontalScrollBar(), &QScrollBar::rangeChanged, this, [this] {
        if (m_scrollToEndPending)
            scrollToExtremeRight();
    });
}

QList<CustomFilterCell *> FiltersScrollView::chips() const
{
    QList<CustomFilterCell *> result;
    auto *layout = m_strip->layout();
    for (int i = 0; i < layout->count(); ++i) {
        // The stretch at the end has no widget, so the cast gives null and it is skipped.
        if (auto *chip = qobject_cast<CustomFilterCell *>(layout->itemAt(i)->widget()))
            result.append(chip);
    }
    return result;
}

QString FiltersScrollView::filterTitleForIndex(int index)
{
    return FilterSelection::chipTitle(FilterState::shared().arrFilterSelectionOrder().get().value(index));
}

void FiltersScrollView::reloadData()
{
    auto *layout = static_cast<QHBoxLayout *>(m_strip->layout());
    QList<CustomFilterCell *> shown = chips();
    const QStringList order = FilterState::shared().arrFilterSelectionOrder().get();
    // The chips there are stand for the first keys; more are made, the rest go.
    while (shown.size() > order.size()) {
        CustomFilterCell *chip = shown.takeLast();
        // Out of the layout at once, so chips() no longer counts it, but deleted later, as the
        // reload may have started in this chip's own signal.
        layout->removeWidget(chip);
        chip->hide();
        chip->deleteLater();
    }
    for (int i = 0; i < order.size(); ++i) {
        if (i < shown.size()) {
            // After a removal in the middle the later filters move up one chip: with keys a, b, c
            // and b removed, the second chip now shows c and the third is dropped.
            shown.at(i)->setFilter(order.at(i), filterTitleForIndex(i));
            continue;
        }
        auto *chip = new CustomFilterCell(order.at(i), filterTitleForIndex(i), m_strip);
        connect(chip, &CustomFilterCell::removeRequested, this, [this, chip](const QString &key) {
            // The place is noted before the removal, since the reload may drop this chip. Without
            // it the keyboard user would lose the focus after each deletion.
            if (chip->hasFocus())
                m_focusAfterReload = int(chips().indexOf(chip));
            deselectFilter(key);
        });
        // Position i is just before the stretch, because i chips are already there.
        layout->insertWidget(i, chip, 0, Qt::AlignVCenter);
        chip->show();
        shown.append(chip);
    }
    if (m_focusAfterReload >= 0) {
        // The same place is focused again, or the last chip if that place is gone: removing the
        // third of three puts the focus on the second.
        if (!shown.isEmpty())
            shown.at(qMin(m_focusAfterReload, int(shown.size()) - 1))->setFocus(Qt::OtherFocusReason);
        m_focusAfterReload = -1;
    }
    m_scrollToEndPending = true;
    // Works with the width known now; the flag lets rangeChanged repeat it once the new chips are
    // laid out.
    scrollToExtremeRight();
}

void FiltersScrollView::paintEvent(QPaintEvent *event)
{
    QPainter(this).fillRect(rect(), kBarColour);
    QFrame::paintEvent(event);
}

void FiltersScrollView::scrollToLeft()
{
    // The user has taken over: a later change of the range must not jump back to the end.
    m_scrollToEndPending = false;
    QScrollBar *bar = m_scrollArea->horizontalScrollBar();
    const int p = bar->value();
    if (p > 0)
        bar->setValue(p - qMin(p, kScrollStep));
}

void FiltersScrollView::scrollToRight()
{
    m_scrollToEndPending = false;
    QScrollBar *bar = m_scrollArea->horizontalScrollBar();
    const int p = bar->value();
    const int visible = m_scrollArea->viewport()->width();
    const int document = m_strip->width();
    // Moves one step or what is left, whichever is less: with a strip of 1000, a view of 400 and a
    // position of 500, at most 100.
    if (document > p + visible)
        bar->setValue(p + qMin(document - p - visible, kScrollStep));
}

void FiltersScrollView::scrollToExtremeRight()
{
    QScrollBar *bar = m_scrollArea->horizontalScrollBar();
    const int visible = m_scrollArea->viewport()->width();
    const int document = m_strip->width();
    // Leaves the position alone when the end is already in view. The pending flag is not cleared
    // here, so later range changes go to the end too until an arrow is clicked.
    if (document > bar->value() + visible)
        bar->setValue(document - visible);
}

void FiltersScrollView::deselectFilter(const QString &key)
{
    // False stops here, so the delegate is not told.
    if (!FilterSelection::remove(key))
        return;
    if (m_delegate)
        m_delegate->updateFilters();
}

void FiltersScrollView::btnClearAllFiltersClicked()
{
    // The selection is emptied first, so the delegate finds it already clear.
    FilterSelection::clearAll();
    if (m_delegate)
        m_delegate->updateFilters();
}
