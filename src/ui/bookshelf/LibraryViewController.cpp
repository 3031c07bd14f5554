#include "ui/bookshelf/LibraryViewController.h"

#include "core/bookshelf/BookshelfManager.h"
#include "core/services/TenantSettingsManager.h"
#include "core/state/SessionState.h"
#include "core/ui/UtilityScreens.h"
#include "core/util/LocalizedStrings.h"
#include "platform/MainQueue.h"
#include "ui/bookshelf/LibraryGridView.h"
#include "ui/bookshelf/LibraryImages.h"
#include "ui/common/ViewDecoration.h"
#include "ui/header/HeaderView.h"

#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

constexpr int kHeaderHeight = 64;
constexpr int kSubHeaderHeight = 56;

} // namespace

LibraryViewController::LibraryViewController(QWidget *parent) : LibraryGridScreen(LibraryTiles::Grid::Library, parent)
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
    setAttribute(Qt::WA_StyledBackground);
    auto *screenLayout = new QVBoxLayout(this);
    screenLayout->setContentsMargins(0, 0, 0, 0);
    screenLayout->setSpacing(0);

    m_boxLibraryHeader = new QFrame(this);
    m_boxLibraryHeader->setObjectName(QStringLiteral("boxLibraryHeader"));
    m_boxLibraryHeader->setFixedHeight(kHeaderHeight);
    auto *headerLayout = new QHBoxLayout(m_boxLibraryHeader);
    headerLayout->setContentsMargins(0, 0, 0, 0);
    m_headerView = new HeaderView(m_boxLibraryHeader);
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
    subLayout->addStretch(1);
    subLayout->addWidget(m_searchBox);
    subLayout->addWidget(m_labelSortBy);
    subLayout->addWidget(m_btnSortOptions);
    subLayout->addWidget(m_btnFilter);

    auto *content = new QWidget(this);
    content->setObjectName(QStringLiteral("boxLibraryContent"));
    auto *noContent = new QLabel(content);
    noContent->setObjectName(QStringLiteral("labelNoContentAvailable"));
    buildGrid(content, noContent);
    noContent->raise();

    screenLayout->addWidget(m_boxLibraryHeader);
    screenLayout->addWidget(m_boxLibrarySubHeader);
    screenLayout->addWidget(content, 1);

    m_labelTitle->setText(CustomLocalizedString("ID_LABEL_SCREEN_TITLE_LIBRARY"));
    m_btnFilter->setText(CustomLocalizedString("ID_LABEL_OPTIONS_MENU_FILTER"));
    m_labelSortBy->setText(CustomLocalizedString("ID_LABEL_OPTIONS_MENU_SORT_BY"));
    m_btnLogo->setIcon(LibraryImages::icon(QStringLiteral("header_logo")));
    m_btnLogo->setIconSize(QSize(120, 32));
    themeConfigurations();
    libraryCollectionView()->setFocus();
}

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

void LibraryViewController::viewWillAppear()
{
    BookshelfManager::singletonInstance()->setCurrentFolderParentId(QString());
    if (m_isViewDidLoadInvoked) {
        reloadCollectionView();
        return;
    }
    m_isViewDidLoadInvoked = true;
    // The header bar is built once per screen, laid out in the header box.
    m_headerView->setGeometry(m_boxLibraryHeader->rect());
    m_headerView->configureHeaderOptions();
}

void LibraryViewController::displayContentMessage(bool show)
{
    MainQueue::async(QPointer<QObject>(this), [this, show] {
        labelNoContentAvailable()->setVisible(show && !SessionState::shared().isSynchingInProgress());
        labelNoContentAvailable()->raise();
    });
}

void LibraryViewController::populationApplied()
{
    if (!m_isHeaderUpdated && !BookshelfManager::singletonInstance()->bookShelfProductsData().get().isEmpty()) {
        m_isHeaderUpdated = true;
        m_headerView->updateHeaderBarOptions();
    }
}

void LibraryViewController::newIconsAdded()
{
    BookshelfManager::singletonInstance()->reloadBookshelf();
}

void LibraryViewController::reloadViewsOnFeatureUpdate()
{
    m_isHeaderUpdated = false;
    m_headerView->updateHeaderBarOptions();
}

void LibraryViewController::updateFilters()
{
    BookshelfManager::singletonInstance()->forceReloadBookshelf();
}

void LibraryViewController::startSyncViewAnimation()
{
    m_headerView->startSyncAnimation();
}

void LibraryViewController::stopSyncViewAnimation()
{
    m_headerView->stopSyncAnimation();
}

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

void LibraryViewController::reloadViewForTheme(const QString &)
{
    reloadCollectionView();
}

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
    ViewCustom::customizedResignFirstResponder(m_searchField);
}

bool LibraryViewController::spinnerAfterDownload(const QString &productType) const
{
    return productType != QLatin1String("ebook") && productType != QLatin1String("ePub");
}

void LibraryViewController::manageProductLaunchThroughNotificationForProductId(const QString &productId)
{
    const auto record = BookshelfManager::singletonInstance()->bookShelfProductsData().get().value(productId);
    if (LibraryTiles::isFolderTile(record,
                                   TenantSettingsManager::isFeatureAvailable(FeatureIds::kMyResourcesVisibility))) {
        openFolder(productId);
        return;
    }
    manageSelectionOfCellWithProductId(productId, std::numeric_limits<qint64>::max());
}

void LibraryViewController::openFolderFromButton(const QString &folderId)
{
    manageProductLaunchThroughNotificationForProductId(folderId);
}

QString LibraryViewController::librarySearchText() const
{
    return m_searchField ? m_searchField->text() : QString();
}
