#pragma once

#include "core/ui/LibraryScreen.h"
#include "core/ui/ProfileImageHeader.h"
#include "platform/SharedValue.h"
#include "ui/bookshelf/LibraryGridScreen.h"
#include "ui/bookshelf/filter/FilterViewController.h"
#include "ui/header/HeaderView.h"

#include <QPointer>

class FiltersScrollView;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

// The bookshelf screen: the header bar, the blue strip with the title, sort,
// search and filter controls, and the grid of the user's products and folders.
class LibraryViewController : public LibraryGridScreen,
                              public LibraryIconsReceiver,
                              public ProfileImageHeader,
                              public FilterMenuViewControllerDelegate,
                              public FilterScrollerViewDelegate
{
    Q_OBJECT
    Q_INTERFACES(IdentifiedScreen BookshelfScreenEvents LibraryIconsReceiver ProfileImageHeader)
public:
    explicit LibraryViewController(LibraryAccess library, QWidget *parent = nullptr);

    ScreenKind screenKind() const override { return ScreenKind::Library; }

    // The header bar.
    HeaderView *headerView() const { return m_headerView; }
    QLineEdit *searchFieldLibraryProducts() const { return m_searchField; }
    // The shelf query filters by the search field's text (a guarded copy, so
    // the query never waits on the field).
    QString librarySearchText() const override;

    // The controls by the tenant's switches and the user's type: filter
    // button, sort caption and pop-up (items and sort key), search box.
    void featureConfigurations();
    // Empties the search field (no query: the synchronisation rebuilds the shelf).
    void dismissSearchBar();
    // Opens the filter popover under the filter button (nothing when open).
    void btnFilterProductsPressed();
    QComboBox *btnSortOptionsLibraryProducts() const { return m_btnSortOptions; }
    QLabel *labelSortByProducts() const { return m_labelSortBy; }
    QFrame *searchBox() const { return m_searchBox; }
    QPushButton *btnFilterProducts() const { return m_btnFilter; }
    FiltersScrollView *filtersScrollView() const { return m_filtersScrollView; }
    FilterViewController *filterPopover() const { return m_filterPopover; }

    void viewWillAppear() override;
    void displayContentMessage(bool show) override;

    // The bookshelf's library events.
    void newIconsAdded() override;
    void reloadViewsOnFeatureUpdate() override;
    void updateFilters() override;
    void startSyncViewAnimation() override;
    void stopSyncViewAnimation() override;
    bool isSyncViewAnimating() const override;
    // The profile picture service: the header shows the stored picture again.
    void showProfileImage() override;
    // The overlay refresh of the product's tile, when it is in view.
    void updateMessageViewWithIndex(const QString &productId) override;
    // The grid again after a reader theme's download failed.
    void reloadViewForTheme(const QString &themeId) override;
    // The visible tiles of these products configured again.
    void reloadViewForProducts(const QStringList &productIds);
    // A folder tile's open button or a notification: a folder opens, anything
    // else is handled as a click on its tile.
    void manageProductLaunchThroughNotificationForProductId(const QString &productId);

    static constexpr char kLaunchSegue[] = "LibraryToMiscProductLaunchIdentifier";

protected:
    void viewDidLoad() override;
    QString launchSegueIdentifier() const override { return QString::fromLatin1(kLaunchSegue); }
    void openFolderFromButton(const QString &folderId) override;
    void populationApplied() override;
    void releaseSearchFocus() override;
    QWidget *preferredFocusWidget() override;
    bool spinnerAfterDownload(const QString &productType) const override;

    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void addInterfaceContent();
    void themeConfigurations();
    void btnSortByProductsPressed(int index);
    void controlTextDidChange(const QString &text);
    void updateFilterScrollerView();
    // Keeps the search box's right edge where the feature configuration put it.
    void placeSearchBox();
    // The pop-up shows the sort key in force (blank when it offers none).
    void showSortKeyInForce();
    void updateTabOrder();

    QFrame *m_boxLibraryHeader = nullptr;
    QPointer<HeaderView> m_headerView;
    QFrame *m_boxLibrarySubHeader = nullptr;
    QLabel *m_labelTitle = nullptr;
    QToolButton *m_btnLogo = nullptr;
    QLabel *m_labelSortBy = nullptr;
    QComboBox *m_btnSortOptions = nullptr;
    QFrame *m_searchBox = nullptr;
    QLineEdit *m_searchField = nullptr;
    QPushButton *m_btnFilter = nullptr;
    QWidget *m_boxLibraryContent = nullptr;
    FiltersScrollView *m_filtersScrollView = nullptr;
    QPointer<FilterViewController> m_filterPopover;
    SharedString m_searchTerm;
    bool m_sortControlsShown = false;
    bool m_isViewDidLoadInvoked = false;
    bool m_isHeaderUpdated = false;
};
