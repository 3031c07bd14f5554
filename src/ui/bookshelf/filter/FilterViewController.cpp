/*
 * Drives a filter popover made of two lists over one shared selection. The current row of the left
 * list goes to showCategory, which hands the same index to the controller and to both
 * FilterListModel objects, so the right list turns into that category's options. Ticks are not
 * kept here: the options model asks FilterSelection for them whenever a row is drawn. A click,
 * Space or a segment button changes FilterSelection first, then repaints the ticks, then tells the
 * delegate. The title switch takes a separate path through the settings store and the bookshelf.
 * The widgets and models are null until viewDidLoad has run, so the slots need it first.
 */
#include "ui/bookshelf/filter/FilterViewController.h"

#include "core/bookshelf/BookshelfManager.h"
#include "core/bookshelf/FilterSelection.h"
#include "core/state/SettingsKeys.h"
#include "core/state/SettingsStore.h"
#include "core/ui/UiLog.h"
#include "core/util/LocalizedStrings.h"
#include "core/util/ValueText.h"
#include "platform/Bundle.h"
#include "ui/bookshelf/filter/ToggleSwitch.h"

#include <QAbstractListModel>
#include <QApplication>
#include <QButtonGroup>
#include <QHBoxLayout>
#include <QHash>
#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

const QColor kHighlight(0, 122, 255);
constexpr int kMinimumRowHeight = 44;

// Copies the application font, so the family follows the application while size and weight are set
// here. The size is in pixels, like the row geometry it is measured against.
QFont fontOf(int pixelSize, QFont::Weight weight)
{
    QFont font = QApplication::font();
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    return font;
}

enum Role {
    // The text as stored, which the row height is measured on.
    StoredTextRole = Qt::UserRole + 1,
    // True for the one category row that is shown; option rows answer false.
    HighlightRole,
};

} // namespace

// The rows of one list: the categories, or the options of the shown category
// with their ticks read from the shared selection.
class FilterListModel : public QAbstractListModel
{
public:
    // One class serves both lists. The flag is fixed here and decides what a row is, which texts
    // it gives and whether it has a tick.
    FilterListModel(bool options, QObject *parent) : QAbstractListModel(parent), m_options(options) {}

    void setCategories(const QVariantList &categories)
    {
        beginResetModel();
        m_categories = categories;
        endResetModel();
    }
    // Moves the highlight in the categories model, or swaps the whole row set in the options
    // model.
    void setShown(qint64 h)
    {
        if (!m_options) {
            // Only the old and the new row are repainted. A model reset would drop the view's
            // current index, and this call comes out of that very index changing. Going from 0 to
            // 2 reports rows 0 and 2.
            const qint64 old = m_shown;
            m_shown = h;
            for (qint64 row : {old, h}) {
                if (row >= 0 && row < rowCount())
                    Q_EMIT dataChanged(index(int(row)), index(int(row)), {HighlightRole});
            }
            return;
        }
        // Another category means other rows and another row count, so the views must start over.
        // The reset also clears the current index of the options list, which eventFilter relies on
        // when Right is pressed.
        beginResetModel();
        m_shown = h;
        endResetModel();
    }
    // Ticks live in FilterSelection, which sends this model no signal, so a change there shows
    // only once this is called. An empty list has no valid first and last index and is skipped.
    void refresh()
    {
        if (rowCount() > 0)
            Q_EMIT dataChanged(index(0), index(rowCount() - 1), {Qt::CheckStateRole});
    }

    int rowCount(const QModelIndex &parent = {}) const override
    {
        // A flat list: rows have no children, so a valid parent answers zero.
        if (parent.isValid())
            return 0;
        return int(m_options ? rows().size() : m_categories.size());
    }
    QVariant data(const QModelIndex &index, int role) const override
    {
        // value() gives an empty variant for a row out of range, so such an index ends in an empty
        // map instead of an error.
        const QVariantMap row = (m_options ? rows() : m_categories).value(index.row()).toMap();
        switch (role) {
        case Qt::DisplayRole:
            return m_options ? FilterSelection::optionText(row) : FilterSelection::categoryTitle(row);
        case StoredTextRole:
            return row.value(m_options ? QStringLiteral("name") : QStringLiteral("title")).toString();
        case Qt::CheckStateRole:
            if (!m_options)
                return {};
            // Asked by position: the category's index and the option's row within it. Both must
            // count in the same order as the lists given to setCategories.
            return FilterSelection::isChosen(m_shown, index.row()) ? Qt::Checked : Qt::Unchecked;
        case HighlightRole:
            return !m_options && index.row() == m_shown;
        default:
            return {};
        }
    }

private:
    // Looks up the options of the shown category afresh on each call. With no categories, or an
    // index past the end, each step falls back to empty and the list has no rows.
    QVariantList rows() const
    {
        return m_categories.value(int(m_shown)).toMap().value(QStringLiteral("filterList")).toList();
    }

    bool m_options;
    QVariantList m_categories;
    // In the categories model the highlighted row; in the options model the index of the category
    // whose options are the rows.
    qint64 m_shown = 0;
};

namespace {

// Draws a row (white, or the highlight; the tick of an option) and sizes it
// by its stored text: 10 points more than the text, at least 44. Heights are
// kept per text and width, so a long list is measured once.
class FilterRowDelegate : public QStyledItemDelegate
{
public:
    FilterRowDelegate(bool options, QListView *view)
        : QStyledItemDelegate(view), m_options(options), m_view(view),
          m_font(options ? fontOf(14, QFont::Normal) : fontOf(14, QFont::DemiBold))
    {
        m_tick = QImage(Bundle::pathForResource(QStringLiteral("images/Tick"), QStringLiteral("png")));
    }

    // Rows are measured against the view's width, which is part of the key, so a resized list gets
    // new heights while the old ones stay valid for their own width.
    QSize sizeHint(const QStyleOptionViewItem &, const QModelIndex &index) const override
    {
        const int width = m_view->width();
        const QString text = index.data(StoredTextRole).toString();
        const auto key = std::make_pair(text, width);
        auto it = m_heights.constFind(key);
        if (it == m_heights.cend()) {
            // The side margins that paint leaves: 10 left and 40 right for an option, 10 and 10
            // for a category. An option list 262 wide wraps its text at 212. The two places must
            // change together, or rows get heights for other line breaks than those drawn. qMax
            // keeps the box at least 1 wide for a very narrow view.
            const int box = qMax(1, width - (m_options ? 50 : 20));
            // Text height as measured plus 2 points, then 10 points of margin.
            const int measured =
                QFontMetrics(m_font).boundingRect(QRect(0, 0, box, 1 << 24), Qt::TextWordWrap, text).height() + 2;
            // Text 17 high measures 19, and 29 with the margin, so the row gets 44; text 51 high
            // measures 53 and gets 63.
            it = m_heights.insert(key, qMax(kMinimumRowHeight, measured + 10));
        }
        return {width, *it};
    }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const bool highlighted = index.data(HighlightRole).toBool();
        painter->save();
        painter->fillRect(option.rect, highlighted ? kHighlight : QColor(Qt::white));
        if (option.state.testFlag(QStyle::State_HasFocus) && m_view->hasFocus()) {
            // The keyboard's row: a thin frame inside it.
            painter->setPen(highlighted ? QColor(Qt::white) : kHighlight);
            // drawRect with a one pixel pen reaches one pixel past the rectangle's width and
            // height. Taking 2 off the right and bottom therefore leaves the same one pixel gap as
            // on the left and top.
            painter->drawRect(option.rect.adjusted(1, 1, -2, -2));
        }
        painter->setFont(m_font);
        painter->setPen(highlighted ? Qt::white : Qt::black);
        const QRect text = option.rect.adjusted(10, 0, m_options ? -40 : -10, 0);
        // Plain text, vertically centred in the row.
        painter->drawText(text, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap, index.data().toString());
        if (m_options && index.data(Qt::CheckStateRole).toInt() == Qt::Checked) {
            // A 20 by 20 square, centred in height, inside the 40 kept free at the right of the
            // text, so a long option never runs under its tick.
            const QRect tick(option.rect.right() - 30, option.rect.center().y() - 10, 20, 20);
            painter->setRenderHint(QPainter::SmoothPixmapTransform);
            painter->drawImage(tick, m_tick);
        }
        painter->restore();
    }

private:
    bool m_options;
    QListView *m_view;
    QFont m_font;
    QImage m_tick;
    // Filled from the const sizeHint, hence mutable. The font is set once in the constructor, so
    // text and width are the whole key; a font that could change would have to clear this.
    mutable QHash<std::pair<QString, int>, int> m_heights;
};

QListView *makeList(QWidget *parent, const char *name)
{
    auto *list = new QListView(parent);
    list->setObjectName(QString::fromLatin1(name));
    list->setFrameShape(QFrame::NoFrame);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // Switches off selection only. The current index still follows clicks and arrow keys, and that
    // index is what picks the category and the option Space acts on.
    list->setSelectionMode(QAbstractItemView::NoSelection);
    // Lays the rows out again when the list is resized, which makes the delegate give heights for
    // the new width.
    list->setResizeMode(QListView::Adjust);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    return list;
}

} // namespace

// Keeps the library access and sets the object name, which the style sheet in themeCustomizations
// matches on. The widgets come later, in viewDidLoad, so the accessors return null before that.
FilterViewController::FilterViewController(LibraryAccess library, QWidget *parent)
    : ViewController(parent), m_library(std::move(library))
{
    setObjectName(QStringLiteral("FilterViewController"));
}

FilterViewController::~FilterViewController() = default;

// Builds the screen in an order that matters: the segments must exist before their texts are set,
// the switch before it is themed, and the models must be on the views before the selection model
// is connected, as setModel gives the view a new one.
void FilterViewController::viewDidLoad()
{
    // A plain QWidget subclass paints the background and border of its style sheet only with this
    // attribute set.
    setAttribute(Qt::WA_StyledBackground);
    resize(440, 600);
    // Taken once: a change of the categories reaches the next popover.
    m_filterInfo = FilterSelection::categories();
    m_selectedHeaderIndex = 0;

    auto *layout = new QVBoxLayout(this);
    // The margin of 1 leaves the popover's one pixel border uncovered by the lists.
    layout->setContentsMargins(1, 1, 1, 8);
    layout->setSpacing(6);
    auto *tables = new QHBoxLayout;
    tables->setSpacing(1);
    m_table1 = makeList(this, "table1");
    m_table2 = makeList(this, "table2");
    m_categories = new FilterListModel(false, this);
    m_options = new FilterListModel(true, this);
    m_table1->setModel(m_categories);
    m_table2->setModel(m_options);
    m_table1->setItemDelegate(new FilterRowDelegate(false, m_table1));
    m_table2->setItemDelegate(new FilterRowDelegate(true, m_table2));
    // Shares the width 2 to 3: of the 437 left after margins and spacing, about 175 go to the
    // categories and 262 to the options.
    tables->addWidget(m_table1, 2);
    tables->addWidget(m_table2, 3);

    auto *selectRow = new QHBoxLayout;
    selectRow->setContentsMargins(12, 0, 12, 0);
    m_otlLabelTextSelect = new QLabel(this);
    m_otlLabelTextSelect->setObjectName(QStringLiteral("otlLabelTextSelect"));
    m_segmentControl = new QWidget(this);
    m_segmentControl->setObjectName(QStringLiteral("filterSelectionSegmentControl"));
    auto *segmentLayout = new QHBoxLayout(m_segmentControl);
    segmentLayout->setContentsMargins(0, 0, 0, 0);
    segmentLayout->setSpacing(0);
    m_segments = new QButtonGroup(this);
    m_segments->setExclusive(true);
    for (int i = 0; i < 2; ++i) {
        auto *button = new QToolButton(m_segmentControl);
        button->setObjectName(i == 0 ? QStringLiteral("btnSelectAll") : QStringLiteral("btnSelectNone"));
        button->setCheckable(true);
        button->setToolButtonStyle(Qt::ToolButtonTextOnly);
        segmentLayout->addWidget(button);
        // The id given here is what idClicked passes on: 0 selects all, 1 none.
        m_segments->addButton(button, i);
    }
    selectRow->addWidget(m_otlLabelTextSelect);
    selectRow->addWidget(m_segmentControl);
    selectRow->addStretch(1);

    auto *switchRow = new QHBoxLayout;
    switchRow->setContentsMargins(12, 0, 12, 0);
    m_labelShowProductTitleInfo = new QLabel(this);
    m_labelShowProductTitleInfo->setObjectName(QStringLiteral("labelShowProductTitleInfo"));
    m_labelShowProductTitleInfo->setTextFormat(Qt::PlainText);
    m_switchView = new QWidget(this);
    m_switchView->setObjectName(QStringLiteral("switchView"));
    m_switchView->setFixedSize(40, 22);
    switchRow->addWidget(m_labelShowProductTitleInfo, 1);
    switchRow->addWidget(m_switchView);

    layout->addLayout(tables, 1);
    layout->addLayout(selectRow);
    layout->addLayout(switchRow);

    setupLocalizedForControls();

    // The switch is on while titles and authors show (no entry: shown).
    m_toggleSwitch = new ToggleSwitch(m_switchView);
    m_toggleSwitch->setObjectName(QStringLiteral("toggleSwitch"));
    m_toggleSwitch->setGeometry(m_switchView->rect());
    // The stored entry says hide and the switch says show, hence the negation. Set before the
    // signal is connected, so opening the popover neither writes the setting nor reloads the
    // shelf.
    m_toggleSwitch->setChecked(!ValueText::truth(
        SettingsStore::shared().dicAppSettings().value(QString::fromLatin1(SettingsKeys::kHideTitleAndAuthorInfo))));
    connect(m_toggleSwitch, &ToggleSwitch::toggled, this, &FilterViewController::switchChanged);
    themeCustomizations();

    // Both models and m_filterInfo hold the same list, so one row number means the same category
    // in all three.
    m_categories->setCategories(m_filterInfo);
    m_options->setCategories(m_filterInfo);
    connect(m_table1->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex &current) { showCategory(current.isValid() ? current.row() : 0); });
    connect(m_table2, &QListView::clicked, this,
            [this](const QModelIndex &index) { rangeValueOptionClicked(index.row()); });
    connect(m_segments, &QButtonGroup::idClicked, this, &FilterViewController::filterSelectionSegmentButtonPressed);
    m_table1->installEventFilter(this);
    m_table2->installEventFilter(this);
    // Called directly so that an empty category list also gets its state; with no row to make
    // current, currentChanged would not fire. With rows, setting the current index runs it again
    // to the same result.
    showCategory(0);
    if (!m_filterInfo.isEmpty())
        m_table1->setCurrentIndex(m_categories->index(0));
    m_table1->setFocus();
}

// Null before viewDidLoad has made the group, and for an index other than 0 or 1.
QToolButton *FilterViewController::segment(int index) const
{
    return m_segments ? qobject_cast<QToolButton *>(m_segments->button(index)) : nullptr;
}

void FilterViewController::setupLocalizedForControls()
{
    m_otlLabelTextSelect->setText(CustomLocalizedString("ID_SELECT_TEXT"));
    segment(0)->setText(CustomLocalizedString("ID_SELECT_ALL_TEXT"));
    segment(1)->setText(CustomLocalizedString("ID_SELECT_NONE_TEXT"));
    m_labelShowProductTitleInfo->setText(CustomLocalizedString("ID_DISPLAY_BOOK_AND_AUTHOR_INFO"));
}

void FilterViewController::themeCustomizations()
{
    setStyleSheet(QStringLiteral(
        "#FilterViewController { background: white; border: 1px solid rgb(180, 180, 180); }"
        "#table1 { border-right: 1px solid rgb(224, 224, 224); }"
        "#filterSelectionSegmentControl QToolButton { border: 1px solid rgb(51, 83, 173); padding: 3px 12px;"
        " color: rgb(51, 83, 173); background: white; }"
        "#filterSelectionSegmentControl QToolButton:checked { background: rgb(51, 83, 173); color: white; }"));
    m_otlLabelTextSelect->setFont(fontOf(13, QFont::Normal));
    m_labelShowProductTitleInfo->setFont(fontOf(13, QFont::Normal));
    m_labelShowProductTitleInfo->setStyleSheet(QStringLiteral("color: rgb(70, 70, 70);"));
    m_toggleSwitch->setTintColor(QColor(51, 83, 173));
    m_toggleSwitch->setFocusPolicy(Qt::TabFocus);
}

// Keeps the controller's index and both models on one category; clicks and select all or none act
// on m_selectedHeaderIndex, so it must match what the lists show. A row out of range becomes 0,
// also when there are no categories.
void FilterViewController::showCategory(int row)
{
    if (row < 0 || row >= m_filterInfo.size())
        row = 0;
    m_selectedHeaderIndex = row;
    m_categories->setShown(row);
    m_options->setShown(row);
    m_table2->scrollToTop();
    // Select all / none make no sense for the single resources choice.
    const bool resources = row == 0 && FilterSelection::isResourcesCategory(m_filterInfo.value(row).toMap());
    m_otlLabelTextSelect->setHidden(resources);
    m_segmentControl->setHidden(resources);
}

void FilterViewController::refreshTicks()
{
    m_options->refresh();
}

// Shared by the mouse click and the Space key. The row is checked against the options now shown,
// then the selection changes before the ticks are read again and the delegate is told.
void FilterViewController::rangeValueOptionClicked(int row)
{
    if (row < 0 || row >= m_options->rowCount())
        return;
    FilterSelection::toggle(m_selectedHeaderIndex, row);
    refreshTicks();
    filterSelectionUpdated();
}

// Reached through idClicked, which reports user clicks only, so checking a segment from code
// changes no selection.
void FilterViewController::filterSelectionSegmentButtonPressed(int segment)
{
    if (segment == 1)
        deSelectAllRanges();
    else
        selectAllRanges();
}

void FilterViewController::selectAllRanges()
{
    FilterSelection::selectAll(m_selectedHeaderIndex);
    refreshTicks();
    filterSelectionUpdated();
}

void FilterViewController::deSelectAllRanges()
{
    FilterSelection::selectNone(m_selectedHeaderIndex);
    refreshTicks();
    filterSelectionUpdated();
}

void FilterViewController::switchChanged(bool on)
{
    qCInfo(lcUi) << "title and author switch" << (on ? "on" : "off");
    SettingsStore &settings = SettingsStore::shared();
    // Stored as the text 1 for hidden and 0 for shown, the reverse of the switch. Written before
    // the reload, so a shelf that reads the entry while it reloads finds the new value.
    settings.dicAppSettings().setValue(QString::fromLatin1(SettingsKeys::kHideTitleAndAuthorInfo),
                                       on ? QStringLiteral("0") : QStringLiteral("1"));
    m_library.bookshelf()->reloadCollectionView();
    settings.saveAppSettings();
}

// The single way out to the delegate, called after the selection has changed. Without a delegate
// the change still stands in FilterSelection.
void FilterViewController::filterSelectionUpdated()
{
    if (m_delegate)
        m_delegate->updateFilters();
}

// Handles keys for both lists before the lists see them. Returning true ends the key here; keys
// left to the default branch, such as Up and Down, go on to the list, which moves its current
// index.
bool FilterViewController::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress || (watched != m_table1 && watched != m_table2))
        return ViewController::eventFilter(watched, event);
    auto *list = static_cast<QListView *>(watched);
    switch (static_cast<QKeyEvent *>(event)->key()) {
    case Qt::Key_Right:
    case Qt::Key_Left: {
        QListView *other = static_cast<QKeyEvent *>(event)->key() == Qt::Key_Right ? m_table2 : m_table1;
        // Left in the left list or Right in the right one is swallowed, so the focus stays and the
        // list does not act on the key itself.
        if (other == list)
            return true;
        // A list entered for the first time, or options reset by a new category, has no current
        // row, and Space would then do nothing. The first row is made current if there is one.
        if (!other->currentIndex().isValid() && other->model()->rowCount() > 0)
            other->setCurrentIndex(other->model()->index(0, 0));
        other->setFocus(Qt::OtherFocusReason);
        return true;
    }
    case Qt::Key_Space:
        // Toggles in the options list only; in the categories list the key is used up without
        // effect.
        if (list == m_table2 && list->currentIndex().isValid())
            rangeValueOptionClicked(list->currentIndex().row());
        return true;
    case Qt::Key_Escape:
        close();
        return true;
    default:
        return ViewController::eventFilter(watched, event);
    }
}
