/*
 * Shows the chosen filters as a row of removable chips between two scroll arrows and a button that
 * clears them all. reloadData reads the key order from FilterState and fits the chips to it by
 * position, then placeChips sets them side by side and the view scrolls to the end. A chip only
 * reports its key; the bar removes that key from FilterSelection and tells the delegate. Neither
 * step touches the chips, which follow at the next reloadData. Each chip draws its own text and
 * remove button, so two accessibility classes describe that button to assistive technology.
 */
#include "ui/bookshelf/filter/FiltersScrollView.h"

#include "core/bookshelf/FilterSelection.h"
#include "core/state/FilterState.h"
#include "core/util/LocalizedStrings.h"
#include "ui/bookshelf/filter/FilterViewController.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QHBoxLayout>
#include <QHoverEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>

namespace {

constexpr int kChipHeight = 30;
constexpr int kChipSpacing = 8;
// The chip's text starts 12 in; its remove button, 22 square, ends 6 before
// the right edge.
constexpr int kTextLeft = 12;
constexpr int kCrossSide = 22;
constexpr int kCrossRight = 6;
const QString kCrossText = QStringLiteral("\u00D7");
const QColor kTextColour(76, 76, 76);
// The alpha of 204 makes the bar 80 percent opaque, so what lies behind shines through a little.
const QColor kBarColour(237, 241, 252, 204);

// Used alike for measuring, cutting and drawing a chip's text. The widths from chipSize hold only
// while all of them use this same font.
QFont chipFont()
{
    QFont font = QApplication::font();
    font.setPixelSize(14);
    font.setWeight(QFont::Normal);
    return font;
}

// The chip's remove button as assistive technology sees it: a button child of
// the chip whose press removes the chip's option.
class ChipRemoveAccessible : public QAccessibleInterface, public QAccessibleActionInterface
{
public:
    explicit ChipRemoveAccessible(CustomFilterCell *chip) : m_chip(chip) {}
    bool isValid() const override { return !m_chip.isNull(); }
    // There is no object behind the drawn button, so Qt cannot find this interface through one.
    // That is why ChipAccessible registers it and keeps its id.
    QObject *object() const override { return nullptr; }
    QWindow *window() const override { return m_chip ? m_chip->window()->windowHandle() : nullptr; }
    QAccessibleInterface *parent() const override { return QAccessible::queryAccessibleInterface(m_chip.data()); }
    QAccessibleInterface *child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }
    QAccessibleInterface *focusChild() const override { return nullptr; }
    QString text(QAccessible::Text t) const override { return t == QAccessible::Name ? kCrossText : QString(); }
    void setText(QAccessible::Text, const QString &) override {}
    // Screen coordinates, as accessibility clients expect, worked out from the chip's present
    // place on each call.
    QRect rect() const override
    {
        if (!m_chip)
            return {};
        const QRect cross = m_chip->btnCrossFilter();
        return {m_chip->mapToGlobal(cross.topLeft()), cross.size()};
    }
    QAccessible::Role role() const override { return QAccessible::Button; }
    // Once the chip is gone the button reports itself invisible, for a client still holding this
    // interface.
    QAccessible::State state() const override
    {
        QAccessible::State state;
        state.invisible = !m_chip || !m_chip->isVisible();
        return state;
    }
    // Clients find the press action only through this answer; other interface types are declined
    // with null.
    void *interface_cast(QAccessible::InterfaceType type) override
    {
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface *>(this) : nullptr;
    }
    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString &name) override
    {
        // The removal is queued, so this call returns before the bar reacts and perhaps drops the
        // chip.
        if (name == pressAction() && m_chip)
            m_chip->requestRemoval();
    }
    QStringList keyBindingsForAction(const QString &) const override { return {}; }

private:
    // Becomes null when the chip is destroyed, which isValid and the checks above rely on.
    QPointer<CustomFilterCell> m_chip;
};

// The chip: named by its whole title, with the remove button as its child.
class ChipAccessible : public QAccessibleWidget
{
public:
    // Reported as a grouping because the chip itself is not pressed; it holds the button that is.
    explicit ChipAccessible(CustomFilterCell *chip) : QAccessibleWidget(chip, QAccessible::Grouping) {}
    ~ChipAccessible() override
    {
        // A registered interface belongs to Qt's accessibility cache and would outlive the chip's
        // own one unless it is deleted by its id here.
        if (m_removeId)
            QAccessible::deleteAccessibleInterface(m_removeId);
    }
    QString text(QAccessible::Text t) const override
    {
        return t == QAccessible::Name ? chip()->title() : QAccessibleWidget::text(t);
    }
    // The button is drawn and is no child widget, so the base class would not count it.
    int childCount() const override { return 1; }
    QAccessibleInterface *child(int index) const override { return index == 0 ? removeButton() : nullptr; }
    // Compares with the registered button without creating one: if none has been handed out yet,
    // the given child cannot be it.
    int indexOfChild(const QAccessibleInterface *child) const override
    {
        return child && m_removeId && child == QAccessible::accessibleInterface(m_removeId) ? 0 : -1;
    }
    // The point comes in screen coordinates, so the button's rectangle is mapped there before the
    // test.
    QAccessibleInterface *childAt(int x, int y) const override
    {
        const QRect cross = chip()->btnCrossFilter();
        return QRect(chip()->mapToGlobal(cross.topLeft()), cross.size()).contains(x, y) ? removeButton() : nullptr;
    }

private:
    CustomFilterCell *chip() const { return static_cast<CustomFilterCell *>(widget()); }
    // Created on first request and then looked up by id, so clients get the same interface each
    // time.
    QAccessibleInterface *removeButton() const
    {
        if (!m_removeId)
            m_removeId = QAccessible::registerAccessibleInterface(new ChipRemoveAccessible(chip()));
        return QAccessible::accessibleInterface(m_removeId);
    }
    // Zero until the button is first asked for; mutable because the const queries fill it.
    mutable QAccessible::Id m_removeId = 0;
};

// Qt offers each class name to the installed factories. Null for another name leaves that object
// to the other factories and Qt's own handling.
QAccessibleInterface *chipAccessible(const QString &className, QObject *object)
{
    if (className == QLatin1String("CustomFilterCell") && object && object->isWidgetType())
        return new ChipAccessible(static_cast<CustomFilterCell *>(object));
    return nullptr;
}

} // namespace

CustomFilterCell::CustomFilterCell(const QString &key, const QString &title, QWidget *parent) : QWidget(parent)
{
    // A function's static is initialised once, so the factory is installed with the first chip and
    // not again for later ones.
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(chipAccessible);
        return true;
    }();
    Q_UNUSED(factoryInstalled);
    // Takes the focus by Tab and by click, which the Delete and Backspace keys need.
    setFocusPolicy(Qt::StrongFocus);
    // Hover events: the remove button lights up under the pointer.
    setAttribute(Qt::WA_Hover);
    // Names come from the server: shown as they are, never as markup.
    m_text.setTextFormat(Qt::PlainText);
    // Keeps the laid out text between paints, at the cost of some memory.
    m_text.setPerformanceHint(QStaticText::AggressiveCaching);
    setFilter(key, title);
}

// Gives the chip a filter, both when it is new and when reloadData reuses it for another key.
void CustomFilterCell::setFilter(const QString &key, const QString &title)
{
    // Set before the early return: two keys may share a title, and a removal must name the present
    // one.
    m_key = key;
    // The second test lets a new chip through whose title is empty, like the initial m_title;
    // without it that chip would not get its size.
    if (title == m_title && !m_text.text().isEmpty())
        return;
    m_title = title;
    const QSize size = chipSize(title);
    if (size != this->size())
        setFixedSize(size);
    // Only a chip at its widest cuts its text.
    const bool cut = size.width() >= 400;
    // 355 is the 400 limit less the 45 that chipSize adds. A title 500 wide gives 545, is held to
    // 400 and is cut to 355, with the whole title in the tooltip. One of exactly 355 also counts
    // as cut but fits unchanged.
    m_text.setText(cut ? QFontMetrics(chipFont()).elidedText(title, Qt::ElideRight, 355) : title);
    setToolTip(cut ? title : QString());
    update();
    // Tells assistive technology that the chip's name has changed, and builds the event only while
    // such a client is active.
    if (QAccessible::isActive()) {
        QAccessibleEvent changed(this, QAccessible::NameChanged);
        QAccessible::updateAccessibility(&changed);
    }
}

// Counted from the right edge: a chip 100 wide and 30 high has it at x 72, y 4, ending 6 before
// the edge. Painting, hit tests and the accessibility rectangle all use this one answer.
QRect CustomFilterCell::btnCrossFilter() const
{
    return {width() - kCrossRight - kCrossSide, (height() - kCrossSide) / 2, kCrossSide, kCrossSide};
}

void CustomFilterCell::requestRemoval()
{
    // Queued so that the mouse handler or accessibility call in progress ends before listeners
    // change the bar. With the chip as context object, the call is dropped if the chip is
    // destroyed first.
    QMetaObject::invokeMethod(
        this, [this] { Q_EMIT removeRequested(m_key); }, Qt::QueuedConnection);
}

void CustomFilterCell::paintEvent(QPaintEvent *)
{
    // Drawn here rather than by a style sheet or child widgets: a bar of many
    // chips is rebuilt on every change of the filter.
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal radius = height() / 2.0;
    painter.setPen(hasFocus() ? QPen(QColor(0, 122, 255), 2) : Qt::NoPen);
    painter.setBrush(Qt::white);
    // The inset of 1 leaves room for the outer half of the 2 wide focus ring, which the widget's
    // edge would cut off. At height 30 the shape is 28 high with a radius of 14, so its ends are
    // half circles.
    painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), radius - 1, radius - 1);

    const QFont font = chipFont();
    painter.setFont(font);
    painter.setPen(kTextColour);
    // drawStaticText takes the top left corner of the text, not its baseline, so the font's full
    // height is centred.
    const int textTop = (height() - QFontMetrics(font).height()) / 2;
    painter.drawStaticText(QPointF(kTextLeft, textTop), m_text);

    const QRect cross = btnCrossFilter();
    if (m_crossHovered || m_crossDown) {
        painter.setPen(Qt::NoPen);
        // Darker while pressed than while only pointed at.
        painter.setBrush(QColor(0, 0, 0, m_crossDown ? 46 : 23));
        painter.drawEllipse(QRectF(cross).adjusted(1, 1, -1, -1));
    }
    painter.setFont(this->font());
    painter.setPen(kTextColour);
    painter.drawText(cross, Qt::AlignCenter, kCrossText);
}

// The 45 covers 12 before the text, 5 after it, the 22 of the button and 6 to the edge. Text 100
// wide gives 145, text 10 wide is raised to 60, and text 400 wide is held to 400.
QSize CustomFilterCell::chipSize(const QString &title)
{
    const int text = QFontMetrics(chipFont()).horizontalAdvance(title);
    return {qBound(60, text + 45, 400), kChipHeight};
}

// Hover moves arrive in quick succession, so nothing is repainted unless the look changes, and
// then only the button's area.
void CustomFilterCell::setCrossState(bool hovered, bool down)
{
    if (hovered == m_crossHovered && down == m_crossDown)
        return;
    m_crossHovered = hovered;
    m_crossDown = down;
    update(btnCrossFilter());
}

// Hover only changes the highlight and passes the pressed look through as it is. The event goes on
// to QWidget in each case.
bool CustomFilterCell::event(QEvent *event)
{
    switch (event->type()) {
    case QEvent::HoverEnter:
    case QEvent::HoverMove:
        setCrossState(btnCrossFilter().contains(static_cast<QHoverEvent *>(event)->position().toPoint()), m_crossDown);
        break;
    case QEvent::HoverLeave:
        setCrossState(false, m_crossDown);
        break;
    default:
        break;
    }
    return QWidget::event(event);
}

void CustomFilterCell::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && btnCrossFilter().contains(event->position().toPoint())) {
        // Remembers that the press began on the button. This stays set while the pointer wanders
        // off, unlike m_crossDown, which is only the look.
        m_crossPressed = true;
        setCrossState(true, true);
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

void CustomFilterCell::mouseMoveEvent(QMouseEvent *event)
{
    if (m_crossPressed) {
        const bool inside = btnCrossFilter().contains(event->position().toPoint());
        // Dragging off the button lifts its pressed look and dragging back restores it, so the
        // user can see whether letting go will remove the filter.
        setCrossState(inside, inside);
        return;
    }
    QWidget::mouseMoveEvent(event);
}

void CustomFilterCell::mouseReleaseEvent(QMouseEvent *event)
{
    if (m_crossPressed && event->button() == Qt::LeftButton) {
        m_crossPressed = false;
        // Removes only if the pointer is still on the button; letting go elsewhere cancels the
        // press.
        const bool inside = btnCrossFilter().contains(event->position().toPoint());
        setCrossState(inside, false);
        if (inside)
            requestRemoval();
        event->accept();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

void CustomFilterCell::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Delete || event->key() == Qt::Key_Backspace) {
        // Sent at once and not queued, while the chip still has the focus, so the bar can note its
        // place for the reload.
        Q_EMIT removeRequested(m_key);
        return;
    }
    QWidget::keyPressEvent(event);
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
    // Neither arrow takes the focus, so a click on one leaves it on the chip that has it, and Tab
    // passes them by.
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
    // Lets the area stretch the strip to its view, but not below the minimum size that placeChips
    // sets; a wider row of chips therefore scrolls.
    m_scrollArea->setWidgetResizable(true);
    m_scrollArea->setFocusPolicy(Qt::NoFocus);
    m_scrollArea->viewport()->setAutoFillBackground(false);
    // Made without a parent because setWidget hands it to the scroll area, which then owns it.
    m_strip = new QWidget;
    m_strip->setObjectName(QStringLiteral("collectionViewFilters"));
    m_scrollArea->setWidget(m_strip);
    // After setWidget, which makes it fill: the bar's colour shows around the chips.
    m_strip->setAutoFillBackground(false);
    m_strip->installEventFilter(this);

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
        // The flag stays set after a reload until an arrow is pressed, so other range changes in
        // between, such as a resized window, also go to the end.
        if (m_scrollToEndPending)
            scrollToExtremeRight();
    });
}

// An index past the end yields an empty key for chipTitle instead of an error.
QString FiltersScrollView::filterTitleForIndex(int index)
{
    return FilterSelection::chipTitle(FilterState::shared().arrFilterSelectionOrder().get().value(index));
}

// Brings the chips in line with the key order. With 5 chips and 3 keys the last two go and three
// take new titles; with 3 chips and 5 keys three are reused and two are made.
void FiltersScrollView::reloadData()
{
    const QStringList order = FilterState::shared().arrFilterSelectionOrder().get();
    // The chips there are stand for the first keys; more are made, the rest go.
    while (m_chips.size() > order.size()) {
        CustomFilterCell *chip = m_chips.takeLast();
        // Hidden at once, deleted later: the reload may have been set off by this chip's own
        // signal, whose handler must still be able to return.
        chip->hide();
        chip->deleteLater();
    }
    const int reused = int(m_chips.size());
    for (int i = 0; i < order.size(); ++i) {
        if (i < reused) {
            m_chips.at(i)->setFilter(order.at(i), filterTitleForIndex(i));
            continue;
        }
        auto *chip = new CustomFilterCell(order.at(i), filterTitleForIndex(i), m_strip);
        connect(chip, &CustomFilterCell::removeRequested, this, [this, chip](const QString &key) {
            // The place is looked up now, as chips keep no index. It is noted before the removal,
            // because the delegate may reload the bar within that call.
            if (chip->hasFocus())
                m_focusAfterReload = int(m_chips.indexOf(chip));
            deselectFilter(key);
        });
        m_chips.append(chip);
    }
    // Comes after the loop because the places depend on the widths that setFilter gave the chips.
    placeChips();
    // Shown once in place: a new chip shown before would be drawn where it
    // was made.
    for (qsizetype i = reused; i < m_chips.size(); ++i)
        m_chips.at(i)->show();
    if (m_focusAfterReload >= 0) {
        if (!m_chips.isEmpty())
            m_chips.at(qMin(m_focusAfterReload, int(m_chips.size()) - 1))->setFocus(Qt::OtherFocusReason);
        m_focusAfterReload = -1;
    }
    // Set before the scroll below, which may still meet the old range; the range change that
    // follows then finishes the move.
    m_scrollToEndPending = true;
    scrollToExtremeRight();
}

// Lays the chips from the left with a gap between them: widths 100 and 145 start at 0 and 108 and
// make a row of 253, as the gap after the last one is taken off.
void FiltersScrollView::placeChips()
{
    const int top = (m_strip->height() - kChipHeight) / 2;
    int x = 0;
    for (CustomFilterCell *chip : std::as_const(m_chips)) {
        chip->move(x, top);
        x += chip->width() + kChipSpacing;
    }
    m_chipsWidth = m_chips.isEmpty() ? 0 : x - kChipSpacing;
    // The scroll area keeps the strip at least as wide as its chips, and
    // fills its view with it; a changed size updates the scroll range.
    m_strip->setMinimumSize(m_chipsWidth, kChipHeight);
    // Resizing the strip can bring eventFilter back in here if the height changes. The nested run
    // finds the height already set, so it goes no deeper.
    const QSize view = m_scrollArea->viewport()->size();
    m_strip->resize(qMax(m_chipsWidth, view.width()), qMax(kChipHeight, view.height()));
}

bool FiltersScrollView::eventFilter(QObject *watched, QEvent *event)
{
    // A new height centres the chips again.
    if (watched == m_strip && event->type() == QEvent::Resize) {
        const auto *resize = static_cast<QResizeEvent *>(event);
        // Chips start from the left edge, so a change of width alone moves none of them.
        if (resize->size().height() != resize->oldSize().height() && !m_chips.isEmpty())
            placeChips();
    }
    return QFrame::eventFilter(watched, event);
}

void FiltersScrollView::paintEvent(QPaintEvent *event)
{
    // The temporary painter ends with this statement, before QFrame opens its own; two painters
    // may not be active on one widget at once.
    QPainter(this).fillRect(rect(), kBarColour);
    QFrame::paintEvent(event);
}

void FiltersScrollView::scrollToLeft()
{
    // An arrow press ends the pull to the right end, or the next range change would undo the
    // user's scrolling.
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
    // With a strip of 900, a view of 500 and the bar at 100, 300 remain; the move is that or one
    // step, whichever is less.
    if (document > p + visible)
        bar->setValue(p + qMin(document - p - visible, kScrollStep));
}

void FiltersScrollView::scrollToExtremeRight()
{
    QScrollBar *bar = m_scrollArea->horizontalScrollBar();
    const int visible = m_scrollArea->viewport()->width();
    const int document = m_strip->width();
    // Moves only to the right and does nothing when the chips fit. A strip of 900 in a view of 500
    // ends at 400.
    if (document > bar->value() + visible)
        bar->setValue(document - visible);
}

void FiltersScrollView::deselectFilter(const QString &key)
{
    // A key that remove turns down has changed nothing, so the delegate is not told.
    if (!FilterSelection::remove(key))
        return;
    if (m_delegate)
        m_delegate->updateFilters();
}

void FiltersScrollView::btnClearAllFiltersClicked()
{
    // Cleared first, so the delegate finds the selection empty when it updates.
    FilterSelection::clearAll();
    if (m_delegate)
        m_delegate->updateFilters();
}
