#include "ui/bookshelf/LibraryGridScreen.h"

#include "core/bookshelf/BookshelfHooks.h"
#include "core/bookshelf/BookshelfManager.h"
#include "core/state/SessionState.h"
#include "core/ui/KLAlert.h"
#include "core/util/LocalizedStrings.h"
#include "platform/MainQueue.h"
#include "ui/bookshelf/LibraryGridView.h"
#include "ui/details/ProductDetailViewController.h"
#include "ui/launch/MiscProductLaunchViewController.h"
#include "ui/shell/AppDelegate.h"
#include "ui/shell/MyCustomAnimator.h"
#include "ui/shell/Storyboard.h"
#include "ui/shell/StoryboardSegue.h"

#include <QEvent>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

using LibraryTiles::Selection;

namespace {

std::optional<ProductRecord> recordOf(const QString &productId)
{
    const auto records = BookshelfManager::singletonInstance()->bookShelfProductsData().get();
    const auto it = records.constFind(productId);
    if (it == records.cend())
        return std::nullopt;
    return *it;
}

QString appName()
{
    return SessionState::shared().strAppName();
}

} // namespace

LibraryGridScreen::LibraryGridScreen(LibraryTiles::Grid grid, QWidget *parent)
    : ViewController(parent), m_gridKind(grid)
{
    m_model = new LibraryGridModel(grid, this);
}

void LibraryGridScreen::buildGrid(QWidget *contentBox, QLabel *noContentLabel)
{
    m_boxContent = contentBox;
    m_labelNoContent = noContentLabel;
    m_grid = new LibraryGridView(contentBox);
    m_grid->setObjectName(QStringLiteral("libraryCollectionView"));
    m_delegate = new LibraryTileDelegate(m_grid);
    m_grid->setTileDelegate(m_delegate);
    m_grid->setModel(m_model);
    m_grid->setStyleSheet(QStringLiteral("LibraryGridView { background: rgba(237, 241, 252, 0.8); }"));
    auto *layout = new QVBoxLayout(contentBox);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_grid);
    // The message lies in front of the grid, centred in the grid area.
    m_labelNoContent->setParent(contentBox);
    m_labelNoContent->setAlignment(Qt::AlignCenter);
    m_labelNoContent->setWordWrap(true);
    m_labelNoContent->setTextFormat(Qt::PlainText);
    m_labelNoContent->setText(CustomLocalizedString("ID_NO_CONTENT"));
    m_labelNoContent->hide();
    contentBox->installEventFilter(this);

    connect(m_delegate, &LibraryTileDelegate::partClicked, this, &LibraryGridScreen::tileClicked);
    connect(m_grid, &LibraryGridView::openRequested, this,
            [this](const QModelIndex &index) { tileClicked(index, LibraryTileDelegate::Part::Body); });
    connect(m_grid, &LibraryGridView::leaveRequested, this, [this] { leaveRequested(); });
    connect(m_grid, &LibraryGridView::visibleRowsChanged, m_model, &LibraryGridModel::keepStatesOfRows);
}

bool LibraryGridScreen::eventFilter(QObject *watched, QEvent *event)
{
    // The message follows the grid area's size.
    if (watched == m_boxContent && event->type() == QEvent::Resize)
        m_labelNoContent->setGeometry(m_boxContent->rect().adjusted(20, 20, -20, -20));
    return ViewController::eventFilter(watched, event);
}

void LibraryGridScreen::showEvent(QShowEvent *event)
{
    ViewController::showEvent(event);
    // The first showing is the first appearance; later ones are announced
    // by whoever closes the screen above.
    if (!m_appeared) {
        m_appeared = true;
        viewWillAppear();
    }
}

void LibraryGridScreen::populateViewWithProducts(const QStringList &productIds, bool)
{
    if (!MainQueue::isMainThread()) {
        MainQueue::async(QPointer<QObject>(this), [this, productIds] { populateViewWithProducts(productIds, false); });
        return;
    }
    const quint64 sequence = ++m_populationsStarted;
    ShelfPopulation::start(ShelfPopulation::takeSnapshot(productIds), this,
                           [this, sequence, productIds](const QList<PictureSource> &pictures) {
                               applyPopulation(sequence, productIds, pictures);
                           });
}

void LibraryGridScreen::applyPopulation(quint64 sequence, const QStringList &ids, const QList<PictureSource> &pictures)
{
    // An older population finishing late never replaces a newer one.
    if (sequence < m_newestApplied)
        return;
    m_newestApplied = sequence;
    m_model->setProducts(ids, pictures);
    ++m_populationsApplied;
    displayContentMessage(ids.isEmpty());
    populationApplied();
}

void LibraryGridScreen::reloadCollectionView()
{
    m_model->reload();
}

void LibraryGridScreen::tileClicked(const QModelIndex &index, LibraryTileDelegate::Part part)
{
    if (!index.isValid())
        return;
    const LibraryTiles::TileState state = m_model->tileState(index.row());
    m_grid->setCurrentIndex(index);
    using Part = LibraryTileDelegate::Part;
    if (state.isFolder) {
        if (part == Part::OpenFolder)
            openFolderFromButton(state.productId);
        else
            openFolder(state.productId);
        return;
    }
    switch (part) {
    case Part::Body:
    case Part::LaunchButton:
        manageSelectionOfCellWithProductId(state.productId, index.row());
        break;
    case Part::UpdateButton:
        launchProductWithId(state.productId);
        break;
    default:
        // The main, information and set-up buttons come with the tile buttons.
        break;
    }
}

void LibraryGridScreen::manageSelectionOfCellWithProductId(const QString &productId, qint64)
{
    const std::optional<ProductRecord> record = recordOf(productId);
    const auto themes = BookshelfManager::singletonInstance()->arrReaderThemesDownloading().get();
    switch (LibraryTiles::selectionFor(record, themes)) {
    case Selection::ContentMissing:
        KLAlert::displayAlert(appName(), CustomLocalizedString("ID_CONTENT_DOES_NOT_EXIST"),
                              CustomLocalizedString("ID_ALERT_BUTTON_TITLE_OK"));
        return;
    case Selection::OpenDetail:
        openDetail(productId);
        return;
    case Selection::Nothing:
        return;
    case Selection::Launch:
        launchProductWithId(productId);
        return;
    }
}

void LibraryGridScreen::launchProductWithId(const QString &productId)
{
    const ProductRecord record = recordOf(productId).value_or(ProductRecord());
    switch (LibraryTiles::launchFor(record)) {
    case LibraryTiles::Launch::ForcedPrompt:
    case LibraryTiles::Launch::OptionalPrompt: {
        const bool forced = LibraryTiles::launchFor(record) == LibraryTiles::Launch::ForcedPrompt;
        KLAlert::displayAlert(
            appName(), CustomLocalizedString(forced ? "ID_FORCE_CONTENT_UPDATE_MSG" : "ID_OPTIONAL_CONTENT_UPDATE_MSG"),
            CustomLocalizedString("ID_CONTENT_NOT_NOW_TITLE"), CustomLocalizedString("ID_CONTENT_UPDATE_TITLE"),
            [forced, productId](int response) {
                switch (LibraryTiles::promptOutcome(forced, response)) {
                case LibraryTiles::PromptOutcome::UpdateContent:
                    bookshelfHooks().updateContentWithProductID(productId);
                    break;
                case LibraryTiles::PromptOutcome::LaunchRoad: {
                    // The record as it stands at the answer.
                    auto bookshelf = BookshelfManager::singletonInstance();
                    bookshelf->preserveLaunchProductID(productId);
                    const QString type = recordOf(productId)
                                             .value_or(ProductRecord())
                                             .value(QString::fromLatin1(ProductRecordKeys::kProductType))
                                             .toString();
                    if (type == QLatin1String("ebook") || type == QLatin1String("ePub"))
                        bookshelfHooks().syncAndGetReaderDataWithServer();
                    else
                        bookshelfHooks().launchProduct(productId);
                    break;
                }
                case LibraryTiles::PromptOutcome::Nothing:
                    break;
                }
            });
        return;
    }
    case LibraryTiles::Launch::ReaderRoad:
        BookshelfManager::singletonInstance()->preserveLaunchProductID(productId);
        bookshelfHooks().syncAndGetReaderDataWithServer();
        return;
    case LibraryTiles::Launch::LaunchRoad:
        BookshelfManager::singletonInstance()->preserveLaunchProductID(productId);
        bookshelfHooks().launchProduct(productId);
        return;
    }
}

void LibraryGridScreen::openDetail(const QString &productId)
{
    AppDelegate *delegate = AppDelegate::sharedDelegate();
    Storyboard *storyboard = delegate ? delegate->mainStoryboard() : nullptr;
    ViewController *scene =
        storyboard ? storyboard->instantiateControllerWithIdentifier(QString::fromLatin1(kDetailScene)) : nullptr;
    auto *detail = qobject_cast<ProductDetailViewController *>(scene);
    if (!detail) {
        delete scene;
        return;
    }
    detail->setSelectedProductID(productId);
    presentViewController(detail, new MyCustomAnimator);
}

void LibraryGridScreen::openFolder(const QString &folderId)
{
    BookshelfManager::singletonInstance()->setCurrentFolderParentId(folderId);
    performSegueWithIdentifier(QString::fromLatin1(kFolderSegue));
}

void LibraryGridScreen::prepareForSegue(StoryboardSegue *segue)
{
    if (!segue || segue->identifier() != launchSegueIdentifier())
        return;
    if (auto *launch = qobject_cast<MiscProductLaunchViewController *>(segue->destinationController()))
        launch->setProductPath(BookshelfManager::singletonInstance()->launchedProductPath());
}
