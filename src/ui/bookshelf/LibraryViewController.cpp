/*
 * Builds and runs the library's main screen: the header bar, a strip with filter, search and sort,
 * and the tile grid with a bar of filter chips above it once filters have been used. Searching,
 * sorting and filtering do not change the grid directly; each stores its choice first and then
 * asks the bookshelf to update. The widgets are created in viewDidLoad, so nearly everything else
 * needs that to have run. The header is filled on the first appearance, and the tab order is
 * rebuilt whenever the header's items or the chip bar change.
 */
#include "ui/bookshelf/LibraryViewController.h"

#include "core/bookshelf/BookshelfManager.h"
#include "core/services/TenantSettingsManager.h"
#include "core/services/UtilityNetwork.h"
#include "core/state/FilterState.h"
#include "core/state/SessionState.h"
#include "core/ui/UtilityScreens.h"
#include "core/util/LocalizedStrings.h"
#include "core/util/ProductKind.h"
#include "platform/MainQueue.h"
#include "ui/bookshelf/LibraryGridView.h"
#include "ui/bookshelf/filter/FiltersScrollView.h"
#include "ui/common/FocusMark.h"
#include "ui/common/LibraryImages.h"
#include "ui/common/ViewDecoration.h"
#include "ui/header/HeaderView.h"
#include "ui/shell/AppDelegate.h"
#include "ui/shell/MainStoryboard.h"
#include "ui/shell/Storyboard.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

constexpr int kHeaderHeight = 64;
constexpr int kSubHeaderHeight = 56;
constexpr int kSearchBoxGap = 10;
constexpr int kFilterPopoverHeight = 600;
constexpr int kChipBarHeight = 50;

// The sort items in pop-up order: message key (the item's fixed id) and the
// switch that offers it.
const struct
{
    const char *key;
    const char *feature;
} kSortItems[] = {
    {"ID_LABEL_OPTIONS_MENU_TITLE", FeatureIds::kTitleSortVisibilty},
    {"ID_LABEL_OPTIONS_MENU_THEME", FeatureIds::kProductOrderSortVisibilty},
    {"ID_LABEL_OPTIONS_MENU_RECENT", FeatureIds::kRecentSortVisibilty},
};

} // namespace

// No widget exists after construction; viewDidLoad creates them through addInterfaceContent.
LibraryViewController::LibraryViewController(LibraryAccess library, QWidget *parent)
    : LibraryGridScreen(LibraryTiles::Grid::Library, std::move(library), parent)
{
    setObjectName(QStringLiteral("LibraryViewController"));
}

void LibraryViewController::viewDidLoad()
{
    LibraryGridScreen::viewDidLoad();
    Utility::presentViewController(this);
    addInterfaceContent();
}

void LibraryViewController::addInterfaceContent()
{
    // Lets this widget paint a background given by a style sheet, which a plain QWidget subclass
    // does not do by itself.
    setAttribute(Qt::WA_StyledBackground);
    auto *screenLayout = new QVBoxLayout(this);
    screenLayout->setContentsMargins(0, 0, 0, 0);
    screenLayout->setSpacing(0);

    m_boxLibraryHeader = new QFrame(this);
    // The style sheets in themeConfigurations select widgets by these object names, so a renamed
    // widget loses its style unless the selector is changed too.
    m_boxLibraryHeader->setObjectName(QStringLiteral("boxLibraryHeader"));
    m_boxLibraryHeader->setFixedHeight(kHeaderHeight);
    auto *headerLayout = new QHBoxLayout(m_boxLibraryHeader);
    headerLayout->setContentsMargins(0, 0, 0, 0);
    m_headerView = new HeaderView(library(), m_boxLibraryHeader);
    headerLayout->addWidget(m_headerView);

    m_boxLibrarySubHeader = new QFrame(this);
    m_boxLibrarySubHeader->setObjectName(QStringLiteral("boxLibrarySubHeader"));
    m_boxLibrarySubHeader->setFixedHeight(kSubHeaderHeight);
    auto *subLayout = new QHBoxLayout(m_boxLibrarySubHeader);
    subLayout->setContentsMargins(16, 0, 16, 0);
    subLayout->setSpacing(10);
    m_btnLogo = new QToolButton(m_boxLibrarySubHeader);
    m_btnLogo->setObjectName(QStringLiteral("btnDodiziLogo"));
    m_btnLogo->setAutoRaise(true);
    // Keeps the logo out of the Tab chain and stops a click on it from taking the focus away from
    // the grid or the search field.
    m_btnLogo->setFocusPolicy(Qt::NoFocus);
    m_labelTitle = new QLabel(m_boxLibrarySubHeader);
    m_labelTitle->setObjectName(QStringLiteral("labelLibraryHeaderTitle"));
    m_searchBox = new QFrame(m_boxLibrarySubHeader);
    m_searchBox->setObjectName(QStringLiteral("searchBox"));
    m_searchBox->setFixedWidth(260);
    auto *searchLayout = new QHBoxLayout(m_searchBox);
    searchLayout->setContentsMargins(4, 4, 4, 4);
    m_searchField = new QLineEdit(m_searchBox);
    m_searchField->setObjectName(QStringLiteral("searchFieldLibraryProducts"));
    m_searchField->setFrame(false);
    searchLayout->addWidget(m_searchField);
    m_labelSortBy = new QLabel(m_boxLibrarySubHeader);
    m_labelSortBy->setObjectName(QStringLiteral("labelSortByProducts"));
    m_btnSortOptions = new QComboBox(m_boxLibrarySubHeader);
    m_btnSortOptions->setObjectName(QStringLiteral("btnSortOptionsLibraryProducts"));
    m_btnSortOptions->setMinimumWidth(140);
    m_btnFilter = new QPushButton(m_boxLibrarySubHeader);
    m_btnFilter->setObjectName(QStringLiteral("btnFilterProducts"));
    m_btnFilter->setFlat(true);
    subLayout->addWidget(m_btnLogo);
    subLayout->addWidget(m_labelTitle);
    subLayout->addWidget(m_btnFilter);
    subLayout->addStretch(1);
    subLayout->addWidget(m_labelSortBy);
    subLayout->addWidget(m_btnSortOptions);
    // The search box is outside the layout: its x follows the sort caption or
    // the screen's right edge (placeSearchBox).
    m_searchBox->setFixedHeight(32);
    // By now the caption and the search box both exist, which placeSearchBox needs when the first
    // resize comes in.
    m_boxLibrarySubHeader->installEventFilter(this);

    auto *content = new QWidget(this);
    content->setObjectName(QStringLiteral("boxLibraryContent"));
    m_boxLibraryContent = content;
    auto *noContent = new QLabel(content);
    noContent->setObjectName(QStringLiteral("labelNoContentAvailable"));
    buildGrid(content, noContent);
    // Lies above the grid, which would otherwise cover the message.
    noContent->raise();

    screenLayout->addWidget(m_boxLibraryHeader);
    screenLayout->addWidget(m_boxLibrarySubHeader);
    screenLayout->addWidget(content, 1);

    m_labelTitle->setText(CustomLocalizedString("ID_LABEL_SCREEN_TITLE_LIBRARY"));
    m_btnFilter->setText(CustomLocalizedString("ID_LABEL_OPTIONS_MENU_FILTER"));
    m_labelSortBy->setText(CustomLocalizedString("ID_LABEL_OPTIONS_MENU_SORT_BY"));
    m_btnLogo->setIcon(LibraryImages::icon(QStringLiteral("header_logo")));
    m_btnLogo->setIconSize(QSize(120, 32));
    // Both calls use the widgets without checking them, so they come after all of them have been
    // created.
    themeConfigurations();
    featureConfigurations();

    // The activated signal comes from the user's choice alone, so showSortKeyInForce can set the
    // index without starting another query.
    connect(m_btnSortOptions, &QComboBox::activated, this, &LibraryViewController::btnSortByProductsPressed);
    // User edits only: a text set by the program queries nothing.
    connect(m_searchField, &QLineEdit::textEdited, this, &LibraryViewController::controlTextDidChange);
    connect(m_btnFilter, &QPushButton::clicked, this, &LibraryViewController::btnFilterProductsPressed);
    m_searchField->installEventFilter(this);
    // The tiles have the keyboard from the start, so the arrow keys work at once.
    libraryCollectionView()->setFocus();
    // The header's items and the strip's controls show no focus of their own.
    new FocusMark(this, [this](QWidget *focused) -> QWidget * {
        // The answer is the widget to be marked: the box around the search field for the field
        // itself, nothing for the grid, whose current tile has its own frame, and otherwise the
        // focused button or combo box.
        if (focused == m_searchField)
            return m_searchBox;
        if (libraryCollectionView()->isAncestorOf(focused) || focused == libraryCollectionView())
            return nullptr;
        return qobject_cast<QAbstractButton *>(focused) || qobject_cast<QComboBox *>(focused) ? focused : nullptr;
    });
}

// Has to run again whenever the header's items change or the chip bar is created, since the chain
// is built from the widgets present at that moment.
void LibraryViewController::updateTabOrder()
{
    // Tab goes as the eye does: the header's items from left to right, then
    // the search, the sort, the filter and its chips, then the grid.
    QList<QAbstractButton *> items = m_headerView->findChildren<QAbstractButton *>();
    items.removeIf([](const QAbstractButton *item) { return !(item->focusPolicy() & Qt::TabFocus); });
    // Buttons may sit in nested containers, so their x is compared in the header's coordinates.
    // The stable sort keeps buttons with the same x in the order they were found.
    std::stable_sort(items.begin(), items.end(), [this](const QAbstractButton *a, const QAbstractButton *b) {
        return a->mapTo(m_headerView, QPoint()).x() < b->mapTo(m_headerView, QPoint()).x();
    });
    QList<QWidget *> chain(items.cbegin(), items.cend());
    chain << m_searchField << m_btnSortOptions << m_btnFilter;
    if (m_filtersScrollView)
        chain << m_filtersScrollView;
    chain << libraryCollectionView();
    // Links neighbours in pairs: two header items, the three controls and the grid make 6 widgets
    // and 5 links.
    for (qsizetype i = 0; i + 1 < chain.size(); ++i)
        setTabOrder(chain.at(i), chain.at(i + 1));
}

// Applies the tenant's switches to the strip. It runs again on a feature update, so it sets each
// control's state afresh instead of assuming the initial one.
void LibraryViewController::featureConfigurations()
{
    m_btnFilter->setHidden(!TenantSettingsManager::isFeatureAvailable(FeatureIds::kFiltersVisibilty));
    // Whoever is not a student is ruled by the teacher switch.
    const bool sortAllowed = Utility::isUserTypeStudent()
                                 ? TenantSettingsManager::isFeatureAvailable(FeatureIds::kStudentSortByVisibility)
                                 : TenantSettingsManager::isFeatureAvailable(FeatureIds::kTeacherSortByVisibility);
    m_sortControlsShown = false;
    if (sortAllowed) {
        m_btnSortOptions->clear();
        for (const auto &item : kSortItems) {
            if (TenantSettingsManager::isFeatureAvailable(item.feature))
                m_btnSortOptions->addItem(CustomLocalizedString(item.key), QString::fromLatin1(item.key));
        }
        // One item leaves nothing to choose, so the caption and box are hidden, yet that item
        // still becomes the sort type below. When sorting is not allowed at all, the bookshelf
        // keeps the sort type it has.
        m_sortControlsShown = m_btnSortOptions->count() >= 2;
        // The key comes from the item's id, never from its displayed text.
        library().bookshelf()->setBookShelfDataDefaultSortType(
            m_btnSortOptions->count() > 0 ? CustomLocalizedString(m_btnSortOptions->itemData(0).toString())
                                          : QString());
        m_btnSortOptions->setCurrentIndex(m_btnSortOptions->count() > 0 ? 0 : -1);
    }
    m_btnSortOptions->setVisible(m_sortControlsShown);
    m_labelSortBy->setVisible(m_sortControlsShown);
    m_searchBox->setVisible(TenantSettingsManager::isFeatureAvailable(FeatureIds::kSearchVisibilty));
    // Runs the layout now, so that placeSearchBox reads the caption's new x and not the one from
    // before the controls were shown or hidden.
    m_boxLibrarySubHeader->layout()->activate();
    placeSearchBox();
}

// With the caption at 900 the box, 260 wide, goes to 900 - 260 - 10 = 630, and its y is (56 - 32)
// / 2 = 12. A hidden caption has no useful position, so the screen's width stands in for it.
void LibraryViewController::placeSearchBox()
{
    const int right = m_sortControlsShown ? m_labelSortBy->x() : width();
    m_searchBox->move(right - m_searchBox->width() - kSearchBoxGap,
                      (m_boxLibrarySubHeader->height() - m_searchBox->height()) / 2);
}

void LibraryViewController::keyPressEvent(QKeyEvent *event)
{
    // Ctrl+F from anywhere in the screen (the grid leaves it to the screen).
    if (event->matches(QKeySequence::Find) && !m_searchBox->isHidden()) {
        // Selecting the old term lets the next typing replace it. When the search is switched off,
        // the key goes on to the base class instead.
        m_searchField->setFocus(Qt::ShortcutFocusReason);
        m_searchField->selectAll();
        return;
    }
    LibraryGridScreen::keyPressEvent(event);
}

bool LibraryViewController::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_searchField && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) {
        // Escape hands the keyboard back to the tiles and leaves the search text in place.
        // Returning true ends the key here, so neither the field nor the screen sees it.
        libraryCollectionView()->setFocus(Qt::ShortcutFocusReason);
        return true;
    }
    // The layout has moved the caption by the time the filter sees the event.
    if (watched == m_boxLibrarySubHeader && (event->type() == QEvent::Resize || event->type() == QEvent::LayoutRequest))
        placeSearchBox();
    // Moving the search box does not consume the strip's event; the base class still gets to see
    // it.
    return LibraryGridScreen::eventFilter(watched, event);
}

// The bookshelf is given the localized text of the item's key, the same form showSortKeyInForce
// compares with. The sort type has to be set before the update is asked for.
void LibraryViewController::btnSortByProductsPressed(int index)
{
    library().bookshelf()->setBookShelfDataDefaultSortType(
        CustomLocalizedString(m_btnSortOptions->itemData(index).toString()));
    ViewCustom::customizedResignFirstResponder(m_searchField);
    library().bookshelf()->updateBookshelf();
}

// Shows the bookshelf's current sort type in the combo box. If none of the offered items matches
// it, the index becomes -1 and the box shows no choice.
void LibraryViewController::showSortKeyInForce()
{
    const QString key = library().bookshelf()->bookShelfDataDefaultSortType();
    int shown = -1;
    for (int i = 0; i < m_btnSortOptions->count(); ++i) {
        if (CustomLocalizedString(m_btnSortOptions->itemData(i).toString()) == key) {
            shown = i;
            break;
        }
    }
    m_btnSortOptions->setCurrentIndex(shown);
}

// Runs on each edit of the field. The term is stored before the update, so librarySearchText
// already returns the new one while the bookshelf works.
void LibraryViewController::controlTextDidChange(const QString &text)
{
    m_searchTerm.set(text);
    library().bookshelf()->updateBookshelf();
}

// Setting the text from code does not raise textEdited, so the stored term is cleared by hand.
// Nothing is queried here; the grid changes with the next bookshelf update. An empty field is left
// alone, focus included.
void LibraryViewController::dismissSearchBar()
{
    if (m_searchField->text().isEmpty())
        return;
    m_searchField->setText(QString());
    m_searchTerm.set(QString());
    ViewCustom::customizedResignFirstResponder(m_searchField);
}

void LibraryViewController::btnFilterProductsPressed()
{
    // A popover that is still open is kept, so a second click does not put another one on top of
    // it.
    if (m_filterPopover && m_filterPopover->isVisible())
        return;
    ViewCustom::customizedResignFirstResponder(m_searchField);
    AppDelegate *delegate = AppDelegate::sharedDelegate();
    if (!delegate || !delegate->mainStoryboard())
        return;
    // The cast gives null when the storyboard holds no such scene or one of another type, and the
    // click then does nothing.
    auto *popover =
        qobject_cast<FilterViewController *>(delegate->mainStoryboard()->instantiateControllerWithIdentifier(
            QString::fromLatin1(MainStoryboard::kFilterScene)));
    if (!popover)
        return;
    // A transient popover: it closes on a click outside and goes with its closing.
    popover->setParent(this, Qt::Popup);
    popover->setAttribute(Qt::WA_DeleteOnClose);
    popover->loadViewIfNeeded();
    popover->setFilterMenudelegate(this);
    // A popup is a window of its own, so its place is given in screen coordinates: its top left
    // corner goes to the button's bottom left. The width is the popover's own, read after its view
    // has been loaded.
    const QPoint below = m_btnFilter->mapToGlobal(QPoint(0, m_btnFilter->height()));
    popover->setGeometry(QRect(below, QSize(popover->width(), kFilterPopoverHeight)));
    m_filterPopover = popover;
    popover->show();
}

// The chip bar is created when it is first needed and then kept. Later calls only reload the chips
// and show the bar, or hide it when no filter is selected.
void LibraryViewController::updateFilterScrollerView()
{
    if (!m_filtersScrollView) {
        m_filtersScrollView =
            new FiltersScrollView(QRect(0, 0, m_boxLibraryContent->width(), kChipBarHeight), m_boxLibraryContent);
        m_filtersScrollView->setFixedHeight(kChipBarHeight);
        m_filtersScrollView->setDelegate(this);
        // The bar takes the top band of the content box; the grid below it
        // keeps the rest of the height.
        if (auto *layout = qobject_cast<QBoxLayout *>(m_boxLibraryContent->layout())) {
            layout->setSpacing(0);
            layout->insertWidget(0, m_filtersScrollView);
        }
        // The chain built earlier does not contain the bar, so it is linked again now that the
        // member is set.
        updateTabOrder();
    }
    m_filtersScrollView->reloadData();
    m_filtersScrollView->setVisible(!FilterState::shared().dicFilterSelectionInfo().isEmpty());
}

// Sets fonts, colours and icons on widgets that must already exist. Bar and label colours come
// from style sheets, while the search field also gets a palette for its half-transparent
// placeholder (128 of 255).
void LibraryViewController::themeConfigurations()
{
    const QFont medium17 = LibraryFonts::medium(17);
    const QFont medium14 = LibraryFonts::medium(14);
    const QFont regular12 = LibraryFonts::regular(12);
    const QFont regular14 = LibraryFonts::regular(14);
    m_boxLibraryHeader->setStyleSheet(QStringLiteral("#boxLibraryHeader { background: white; border: 0; }"));
    m_boxLibrarySubHeader->setStyleSheet(
        QStringLiteral("#boxLibrarySubHeader { background: rgb(51, 83, 173); border: 1px solid black; }"
                       "#boxLibrarySubHeader QLabel { color: white; }"
                       "#btnFilterProducts { color: white; border: 0; padding: 4px; }"
                       "#searchBox { background: transparent; }"
                       "#searchFieldLibraryProducts { color: white; background: transparent; }"));
    m_labelTitle->setFont(medium17);
    m_searchField->setFont(regular12);
    QPalette searchPalette = m_searchField->palette();
    searchPalette.setColor(QPalette::PlaceholderText, QColor(255, 255, 255, 128));
    searchPalette.setColor(QPalette::Text, Qt::white);
    m_searchField->setPalette(searchPalette);
    m_searchField->setPlaceholderText(CustomLocalizedString("ID_SEARCH_PLACEHOLDER"));
    labelNoContentAvailable()->setStyleSheet(QStringLiteral("color: rgba(76, 76, 76, 0.8);"));
    labelNoContentAvailable()->setFont(LibraryFonts::medium(17));
    m_btnFilter->setIcon(LibraryImages::icon(QStringLiteral("filter_icon")));
    Utility::setButtonTitleTextColor(Qt::white, m_btnFilter, medium14);
    m_labelSortBy->setFont(medium14);
    m_btnSortOptions->setFont(regular14);
    Utility::addTopBorderOnView(m_searchBox, QColor(255, 255, 255, 128));
}

// Clears the current folder on each appearance, so the screen shows the library's top level. The
// first appearance fills the header; later ones just reload the grid.
void LibraryViewController::viewWillAppear()
{
    library().bookshelf()->setCurrentFolderParentId(QString());
    if (m_isViewDidLoadInvoked) {
        reloadCollectionView();
        return;
    }
    m_isViewDidLoadInvoked = true;
    // The header bar is built once per screen, laid out in the header box.
    m_headerView->setGeometry(m_boxLibraryHeader->rect());
    m_headerView->configureHeaderOptions();
    // The header's buttons have to be there before they can be linked, so this follows
    // configureHeaderOptions.
    updateTabOrder();
}

void LibraryViewController::displayContentMessage(bool show)
{
    MainQueue::async(QPointer<QObject>(this), [this, show] {
        // The sync state is read when the queued block runs, not when the method is called, so a
        // sync begun in between keeps the message hidden.
        labelNoContentAvailable()->setVisible(show && !SessionState::shared().isSynchingInProgress());
        labelNoContentAvailable()->raise();
    });
}

// Brings the sort box into line with the bookshelf after each population. The header's options are
// refreshed once, at the first population that has product records; the flag then stops repeats
// until a feature update clears it.
void LibraryViewController::populationApplied()
{
    showSortKeyInForce();
    if (!m_isHeaderUpdated && !library().shelf().productRecords().isEmpty()) {
        m_isHeaderUpdated = true;
        m_headerView->updateHeaderBarOptions();
        updateTabOrder();
    }
}

void LibraryViewController::newIconsAdded()
{
    library().bookshelf()->reloadBookshelf();
}

// Filling the sort box again also sets the sort type back to the first offered item. Clearing the
// flag makes the next population with products refresh the header once more.
void LibraryViewController::reloadViewsOnFeatureUpdate()
{
    featureConfigurations();
    m_isHeaderUpdated = false;
    m_headerView->updateHeaderBarOptions();
    updateTabOrder();
}

// The current folder is cleared before the update, so the filters apply from the library's top
// level and not inside the folder last opened.
void LibraryViewController::updateFilters()
{
    updateFilterScrollerView();
    library().bookshelf()->setCurrentFolderParentId(QString());
    library().bookshelf()->updateBookshelf();
}

// An open search is cleared as the sync begins, so the library is not left narrowed to the old
// term.
void LibraryViewController::startSyncViewAnimation()
{
    dismissSearchBar();
    m_headerView->startSyncAnimation();
}

void LibraryViewController::stopSyncViewAnimation()
{
    m_headerView->stopSyncAnimation();
}

// The check for the header gives false, and no crash, when this is asked before the header has
// been built.
bool LibraryViewController::isSyncViewAnimating() const
{
    return m_headerView && m_headerView->isSyncViewAnimating();
}

void LibraryViewController::showProfileImage()
{
    m_headerView->showProfileImage();
}

void LibraryViewController::updateMessageViewWithIndex(const QString &productId)
{
    gridModel()->refreshPreprocessingOverlay(productId);
}

// Which theme it is plays no part here; the whole grid is reloaded.
void LibraryViewController::reloadViewForTheme(const QString &)
{
    reloadCollectionView();
}

// Ids that are not on show have a negative row and are dropped, and a row is reloaded once however
// often its id comes: ids with rows 4, -1 and 4 reload row 4 alone.
void LibraryViewController::reloadViewForProducts(const QStringList &productIds)
{
    QList<int> rows;
    for (const QString &id : productIds) {
        const int row = shownRowOfProduct(id);
        if (row >= 0 && !rows.contains(row))
            rows.append(row);
    }
    gridModel()->reloadRows(rows);
}

void LibraryViewController::releaseSearchFocus()
{
    // The keyboard goes to the tiles; taken from anywhere else, it would be lost.
    if (m_searchField->hasFocus())
        libraryCollectionView()->setFocus(Qt::OtherFocusReason);
}

// Asks isHidden and not isVisible, because a child of a window not yet shown counts as not visible
// though nobody has hidden it.
QWidget *LibraryViewController::preferredFocusWidget()
{
    if (!m_searchBox->isHidden())
        return m_searchField;
    return LibraryGridScreen::preferredFocusWidget();
}

// Every product kind except reader books gets the spinner.
bool LibraryViewController::spinnerAfterDownload(const QString &productType) const
{
    return !isReaderBook(productKindOf(productType));
}

// Folders are opened, and other products go through the same selection handling as a tile. Whether
// a record counts as a folder also depends on the "my resources" switch, read afresh here.
void LibraryViewController::manageProductLaunchThroughNotificationForProductId(const QString &productId)
{
    const auto record = library().shelf().productRecord(productId);
    if (LibraryTiles::isFolderTile(record,
                                   TenantSettingsManager::isFeatureAvailable(FeatureIds::kMyResourcesVisibility))) {
        openFolder(productId);
        return;
    }
    manageSelectionOfCellWithProductId(productId, std::numeric_limits<qint64>::max());
}

// Takes the route of a notification launch, so the folder test is made again before anything is
// opened.
void LibraryViewController::openFolderFromButton(const QString &folderId)
{
    manageProductLaunchThroughNotificationForProductId(folderId);
}

// Returns the stored term, not the field's text; the two agree because typing and dismissing both
// set it.
QString LibraryViewController::librarySearchText() const
{
    return m_searchTerm.get();
}
