/*
 * Runs a grid of product tiles, from the population of its model to what a press on a tile part
 * does. Ids handed in from any thread are brought to the main thread, their pictures resolved, and
 * the result applied as one model reset. Presses from the mouse, the keyboard and the tile menu
 * meet in pressTilePart, which opens folders, details or prompts, or passes the product on to the
 * bookshelf or the launcher. The product's record is read from the shelf again at each step
 * instead of being kept, since it can change between a press and its effect. A derived screen has
 * to call buildGrid before the grid or the message is used, as both pointers are null until then.
 */
#include "ui/bookshelf/LibraryGridScreen.h"

#include "core/bookshelf/BookshelfManager.h"
#include "core/launch/ProductLauncher.h"
#include "core/services/UtilityNetwork.h"
#include "core/state/LaunchContext.h"
#include "core/state/SessionState.h"
#include "core/ui/KLAlert.h"
#include "core/ui/PresentationStack.h"
#include "core/util/LocalizedStrings.h"
#include "platform/MainQueue.h"
#include "ui/bookshelf/LibraryGridView.h"
#include "ui/details/ProductDetailViewController.h"
#include "ui/shell/AppDelegate.h"
#include "ui/shell/MyCustomAnimator.h"
#include "ui/shell/ProductPathScreen.h"
#include "ui/shell/Storyboard.h"
#include "ui/shell/StoryboardSegue.h"

#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QVBoxLayout>

using LibraryTiles::Selection;

namespace {

// Returns a copy of the record, or nullopt when the shelf has none under this id. Callers that can
// do without the difference fall back to an empty ProductRecord.
std::optional<ProductRecord> recordOf(const ShelfView &shelf, const QString &productId)
{
    // Held in a local so that the iterator stays valid until the record has been copied out.
    const auto records = shelf.productRecords();
    const auto it = records.constFind(productId);
    if (it == records.cend())
        return std::nullopt;
    return *it;
}

QString appName()
{
    return SessionState::shared().strAppName();
}

// The library or folder screen on top of the presentation stack, looked up
// afresh at each use; none when another screen is there.
LibraryGridScreen *topGridScreen(ScreenKind *kind = nullptr)
{
    QObject *top = PresentationStack::shared().top();
    const ScreenKind topKind = ScreenInterfaces::kindOf(top);
    // Written before the kind is tested, so the caller learns what is on top even when the result
    // is null.
    if (kind)
        *kind = topKind;
    if (topKind != ScreenKind::Library && topKind != ScreenKind::Folder)
        return nullptr;
    // The kind alone doesn't settle the type: a top object of another class gives null here too,
    // so callers need to test only the pointer.
    return qobject_cast<LibraryGridScreen *>(top);
}

} // namespace

LibraryGridScreen::LibraryGridScreen(LibraryTiles::Grid grid, LibraryAccess library, QWidget *parent)
    : ViewController(parent), m_library(std::move(library)), m_gridKind(grid)
{
    // Uses m_library, because the parameter was moved from in the initialiser list. The model
    // exists from construction on, so arrProductList() and gridModel() work before buildGrid has
    // run.
    m_model = new LibraryGridModel(grid, m_library.shelf(), this);
}

// Meant to run once per screen: it creates the grid, puts a new layout on contentBox and makes the
// connections. The label is reparented to contentBox, which then owns it.
void LibraryGridScreen::buildGrid(QWidget *contentBox, QLabel *noContentLabel)
{
    m_boxContent = contentBox;
    m_labelNoContent = noContentLabel;
    m_grid = new LibraryGridView(contentBox);
    m_grid->setObjectName(QStringLiteral("libraryCollectionView"));
    m_delegate = new LibraryTileDelegate(m_grid);
    m_grid->setTileDelegate(m_delegate);
    m_grid->setModel(m_model);
    // The tint rgba(237, 241, 252, 0.8) over the white content box, as one
    // opaque colour: a repaint of the grid needn't paint the box under it and
    // blend the tint over it first.
    m_grid->setStyleSheet(QStringLiteral("LibraryGridView { background: rgb(241, 244, 253); }"));
    // The content box is opaque too, so the screen it replaced never shows
    // through where the grid leaves room (the chip bar, the empty message).
    contentBox->setAutoFillBackground(true);
    QPalette contentBackground = contentBox->palette();
    contentBackground.setColor(QPalette::Window, Qt::white);
    contentBox->setPalette(contentBackground);
    auto *layout = new QVBoxLayout(contentBox);
    layout->setContentsMargins(0, 0, 0, 0);
    // Only the grid goes into this layout. The label stays outside it, so eventFilter has to set
    // its geometry by hand.
    layout->addWidget(m_grid);
    // The message lies in front of the grid, centred in the grid area.
    m_labelNoContent->setParent(contentBox);
    m_labelNoContent->setAlignment(Qt::AlignCenter);
    m_labelNoContent->setWordWrap(true);
    // Keeps Qt from reading characters such as < in a translated text as markup.
    m_labelNoContent->setTextFormat(Qt::PlainText);
    m_labelNoContent->setText(CustomLocalizedString("ID_NO_CONTENT"));
    // The message only says something: clicks go through it to what lies
    // under it (the chip bar of an emptied filter above all).
    m_labelNoContent->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_labelNoContent->hide();
    // Comes after both members are set, since the filter compares against m_boxContent and
    // dereferences m_labelNoContent on the first resize.
    contentBox->installEventFilter(this);

    connect(m_delegate, &LibraryTileDelegate::partClicked, this, &LibraryGridScreen::tileClicked);
    // Opening from the keyboard counts as a click on the tile's body, so folders and products take
    // the same path as with the mouse.
    connect(m_grid, &LibraryGridView::openRequested, this,
            [this](const QModelIndex &index) { tileClicked(index, LibraryTileDelegate::Part::Body); });
    connect(m_grid, &LibraryGridView::leaveRequested, this, [this] { leaveRequested(); });
    connect(m_grid, &LibraryGridView::mainButtonRequested, this, [this](const QModelIndex &index) {
        if (index.isValid())
            pressTilePart(index.row(), LibraryTileDelegate::Part::MainButton);
    });
    connect(m_grid, &LibraryGridView::menuRequested, this, [this](const QModelIndex &index) {
        if (index.isValid())
            showTileMenu(index.row());
    });
    connect(m_grid, &LibraryGridView::visibleRowsChanged, m_model, &LibraryGridModel::keepStatesOfRows);
    // A reload or a new population keeps the keyboard on the same product's
    // tile (a finished download reloads the grid under the user's feet).
    connect(m_model, &QAbstractItemModel::modelAboutToBeReset, this, [this] {
        // The id is saved because a row number says nothing after the reset. An empty string
        // stands for no current tile.
        const QModelIndex current = m_grid->currentIndex();
        m_currentBeforeReset = current.isValid() ? m_model->arrProductList().value(current.row()) : QString();
    });
    // Connected after setModel, and Qt runs slots in the order of their connection, so the view
    // has already dropped its old current index when this one sets the new one.
    connect(m_model, &QAbstractItemModel::modelReset, this, [this] {
        // With the current tile at row 5 and its product at row 2 after the reset, row 2 becomes
        // current. If the product is gone, the first row takes over, but only while the grid has
        // the focus; otherwise no tile is made current.
        const int row = m_currentBeforeReset.isEmpty() ? -1 : m_model->rowOfProduct(m_currentBeforeReset);
        if (row >= 0)
            m_grid->selectionModel()->setCurrentIndex(m_model->index(row), QItemSelectionModel::ClearAndSelect);
        else if (m_grid->hasFocus() && m_model->rowCount() > 0)
            m_grid->selectionModel()->setCurrentIndex(m_model->index(0), QItemSelectionModel::ClearAndSelect);
    });
}

QWidget *LibraryGridScreen::preferredFocusWidget()
{
    return m_grid;
}

// Only watches: the resize still goes on to the base class and to the box itself. A box of 400 by
// 300 gives the label 360 by 260, starting at (20, 20).
bool LibraryGridScreen::eventFilter(QObject *watched, QEvent *event)
{
    // The message follows the grid area's size.
    if (watched == m_boxContent && event->type() == QEvent::Resize)
        m_labelNoContent->setGeometry(m_boxContent->rect().adjusted(20, 20, -20, -20));
    return ViewController::eventFilter(watched, event);
}

void LibraryGridScreen::keyPressEvent(QKeyEvent *event)
{
    // The grid may be hidden (an empty folder): the screen takes the keys it leaves.
    if (event->key() == Qt::Key_Escape || (event->key() == Qt::Key_Left && (event->modifiers() & Qt::AltModifier))) {
        // Accepting the event stops Qt from offering the key to the parent widget as well.
        event->accept();
        leaveRequested();
        return;
    }
    ViewController::keyPressEvent(event);
}

void LibraryGridScreen::populateViewWithProducts(const QStringList &productIds, bool)
{
    // Off the main thread the call posts itself there and returns at once; the QPointer ties the
    // posted call to the screen's lifetime. The population counters are therefore touched on the
    // main thread alone and need no lock.
    if (!MainQueue::isMainThread()) {
        MainQueue::async(QPointer<QObject>(this), [this, productIds] { populateViewWithProducts(productIds, false); });
        return;
    }
    // Numbers follow the order in which calls reach the main thread, which decides what counts as
    // later when several threads ask for a population.
    const quint64 sequence = ++m_populationsStarted;
    // The snapshot of the records is taken here, before the pictures are resolved. The ids travel
    // with the callback so that setProducts gets the pictures together with the list they were
    // resolved for.
    ShelfPopulation::start(ShelfPopulation::takeSnapshot(m_library.shelf(), productIds), m_library, this,
                           [this, sequence, productIds](const QList<PictureSource> &pictures) {
                               applyPopulation(sequence, productIds, pictures);
                           });
}

void LibraryGridScreen::applyPopulation(quint64 sequence, const QStringList &ids, const QList<PictureSource> &pictures)
{
    // An older population finishing late never replaces a newer one.
    if (sequence < m_newestApplied)
        return;
    // If populations 4 and 5 are started and 5 finishes first, this becomes 5, and 4 is then
    // dropped by the test above without touching the grid, the message or the count.
    m_newestApplied = sequence;
    m_model->setProducts(ids, pictures);
    ++m_populationsApplied;
    // The message and the hook come after setProducts, so a derived screen finds the new rows in
    // the model when they run.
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
    // Moves the keyboard position to the clicked tile before the press is carried out, as the
    // press may bring another screen to the front.
    m_grid->setCurrentIndex(index);
    pressTilePart(index.row(), part);
}

// The common entry for presses from the grid and from the tile menu. The row must be one of this
// screen's own model, though the action may be carried out by the grid screen on top.
void LibraryGridScreen::pressTilePart(int row, LibraryTileDelegate::Part part)
{
    if (row < 0 || row >= m_model->rowCount())
        return;
    // A copy, so the id and the action word stay as they were at the press even if an action below
    // resets the model.
    const LibraryTiles::TileState state = m_model->tileState(row);
    using Part = LibraryTileDelegate::Part;
    // Folder tiles answer to their open button and their body only; other parts are ignored and
    // never reach the product handling.
    if (state.isFolder) {
        if (part == Part::OpenFolder)
            openFolderFromButton(state.productId);
        else if (part == Part::Body)
            openFolder(state.productId);
        return;
    }
    // The information and set-up buttons act whatever is on top; the others
    // only with the library or folder screen there, on that screen.
    ScreenKind kind = ScreenKind::Other;
    LibraryGridScreen *top = topGridScreen(&kind);
    switch (part) {
    case Part::InfoButton:
        openDetail(state.productId);
        return;
    case Part::ExternalResource:
        m_library.launcher()->setupPSSDialogWorkflowForProduct(state.productId);
        return;
    // Passed on before the test of top, because mainButtonPressed looks up the top screen itself,
    // and does so for a download only.
    case Part::MainButton:
        mainButtonPressed(row, state);
        return;
    default:
        break;
    }
    if (!top)
        return;
    switch (part) {
    // The body and the launch button both go through the selection rules, which may lead to the
    // details or to nothing instead of a launch. The update button skips those rules and goes
    // straight to launchProductWithId, where the record decides whether a prompt appears.
    case Part::Body:
        top->releaseSearchFocus();
        top->manageSelectionOfCellWithProductId(state.productId, row);
        break;
    case Part::LaunchButton:
        top->manageSelectionOfCellWithProductId(state.productId, row);
        break;
    case Part::UpdateButton:
        top->releaseSearchFocus();
        top->launchProductWithId(state.productId);
        break;
    default:
        break;
    }
}

// The tile's action word decides: download goes to the download control of the screen on top,
// archive asks first, and a press under another word does nothing.
void LibraryGridScreen::mainButtonPressed(int row, const LibraryTiles::TileState &state)
{
    const QString productId = state.productId;
    if (state.actionState == QLatin1String(LibraryTiles::kActionDownload)) {
        LibraryGridScreen *top = topGridScreen();
        if (!top)
            return;
        top->releaseSearchFocus();
        top->updateCellAtIndexPath(row, productId);
        return;
    }
    if (state.actionState != QLatin1String(LibraryTiles::kActionArchive))
        return;
    // The handler keeps the id alone: the answer acts on the product the tile
    // showed at the press, whatever the tile shows by then.
    KLAlert::displayAlert(CustomLocalizedString("ID_ARCHIVE"), CustomLocalizedString("ID_ARCHIVE_CONTENT"),
                          CustomLocalizedString("ID_ALERT_BUTTON_TITLE_CANCEL"),
                          CustomLocalizedString("ID_ALERT_BUTTON_TITLE_OK"),
                          [library = m_library, productId](int response) {
                              // The handler holds its own copy of the library access and no
                              // pointer to the screen, so it can still run after the screen is
                              // gone. Any answer but the second button leaves the product as it
                              // is.
                              if (response != KLAlert::AlertSecondButtonReturn)
                                  return;
                              library.bookshelf()->archiveProduct(productId);
                          });
}

// Returns while the menu is still open, since popup doesn't wait for a choice. The result is null
// for a row out of range, a folder, a hidden lower box or a tile with none of the four buttons
// visible.
QMenu *LibraryGridScreen::showTileMenu(int row)
{
    if (row < 0 || row >= m_model->rowCount())
        return nullptr;
    const LibraryTiles::TileState state = m_model->tileState(row);
    if (state.isFolder || !state.lowerBoxVisible)
        return nullptr;
    using Part = LibraryTileDelegate::Part;
    struct Entry
    {
        bool visible;
        QString text;
        Part part;
        const char *name;
    };
    // The order here is the order in the menu. The set-up entry takes its text from the tile
    // state, the others from the translations.
    const Entry entries[] = {
        {state.infoButtonVisible, CustomLocalizedString("ID_TILE_MENU_PRODUCT_INFO"), Part::InfoButton, "tileMenuInfo"},
        {state.updateButtonVisible, CustomLocalizedString("ID_CONTENT_UPDATE_TITLE"), Part::UpdateButton,
         "tileMenuUpdate"},
        {state.externalResourceVisible, state.externalResourceTitle, Part::ExternalResource, "tileMenuSetup"},
        {state.launchButtonVisible, CustomLocalizedString("ID_LABEL_LAUNCH_CONTENT_TEXT"), Part::LaunchButton,
         "tileMenuLaunch"},
    };
    // The menu deletes itself on closing and m_tileMenu is a QPointer, so it turns null by itself
    // and a menu already dismissed isn't touched here.
    if (m_tileMenu)
        m_tileMenu->close();
    auto *menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("tileMenu"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    for (const Entry &entry : entries) {
        if (!entry.visible)
            continue;
        QAction *action = menu->addAction(entry.text);
        action->setObjectName(QString::fromLatin1(entry.name));
        // Copied for the lambda: state and entries are locals that are gone by the time an item is
        // chosen.
        const QString productId = state.productId;
        const Part part = entry.part;
        // The row may hold another product by the time the item is chosen.
        connect(action, &QAction::triggered, this, [this, productId, part] {
            // A menu opened on row 3 acts on row 7 if the product has moved there meanwhile, and
            // does nothing if the product has left the grid.
            const int at = m_model->rowOfProduct(productId);
            if (at >= 0)
                pressTilePart(at, part);
        });
    }
    if (menu->isEmpty()) {
        // Deleted by hand because a menu that was never shown gets no close to trigger
        // WA_DeleteOnClose.
        delete menu;
        return nullptr;
    }
    m_tileMenu = menu;
    // visualRect is in viewport coordinates, so the viewport, not the grid widget, has to map the
    // point to the screen.
    const QRect rect = m_grid->visualRect(m_model->index(row));
    menu->popup(m_grid->viewport()->mapToGlobal(rect.center()));
    return menu;
}

int LibraryGridScreen::shownRowOfProduct(const QString &productId) const
{
    const int row = m_model->rowOfProduct(productId);
    if (row < 0 || !m_grid)
        return -1;
    // Both ends count as shown: with rows 4 to 11 visible, row 11 gives 11 and row 12 gives -1.
    // Callers pass that -1 on to changeTile without testing it.
    const auto [first, last] = m_grid->visibleRows();
    return row >= first && row <= last ? row : -1;
}

void LibraryGridScreen::updateProgressBar(float progress, const QString &productId)
{
    m_model->changeTile(shownRowOfProduct(productId), [progress](LibraryTiles::TileState &tile) {
        // The mask and the ring are switched on with each report, so the first one brings up the
        // overlay without a separate call.
        tile.ringFraction = double(progress);
        tile.maskVisible = true;
        tile.ringVisible = true;
    });
}

void LibraryGridScreen::hideBookDownloadingProgressAndArchive(const QString &productId)
{
    const ProductRecord record = recordOf(m_library.shelf(), productId).value_or(ProductRecord());
    m_model->changeTile(shownRowOfProduct(productId), [&record](LibraryTiles::TileState &tile) {
        LibraryTiles::hideBookDownloadingProgressAndArchive(tile, record);
    });
}

// The work is posted even when the caller is on the main thread, so the grid hasn't changed yet
// when this returns.
void LibraryGridScreen::updateBookShelfOnDownloadOfProduct(const QString &productId)
{
    const QPointer<QObject> self(this);
    MainQueue::async(self, [this, self, productId] {
        hideBookDownloadingProgressAndArchive(productId);
        m_model->reload();
        // Read after the reload to decide on the spinner: a record with a folder, or a product
        // type this screen declines, ends here.
        const ProductRecord record = recordOf(m_library.shelf(), productId).value_or(ProductRecord());
        const QString folder = record.value(QString::fromLatin1(ProductRecordKeys::kFolder)).toString();
        const QString type = record.value(QString::fromLatin1(ProductRecordKeys::kProductType)).toString();
        if (!folder.isEmpty() || !spinnerAfterDownload(type))
            return;
        // A later turn than the reload; the screen gone, the step is dropped.
        MainQueue::async(self, [this, productId] {
            // Read once more, since the record may have changed between the two turns.
            const ProductRecord now = recordOf(m_library.shelf(), productId).value_or(ProductRecord());
            m_model->changeTile(shownRowOfProduct(productId),
                                [&now](LibraryTiles::TileState &tile) { LibraryTiles::removeMaskImage(tile, now); });
            // Counts the step even when the tile is out of view and no row was found for it.
            ++m_spinnerStepsRun;
        });
    });
}

// Asks downloadControlFor what the press means for the record as it is now, then carries out that
// one outcome. A missing record is treated as an empty one.
void LibraryGridScreen::updateCellAtIndexPath(int item, const QString &productId)
{
    auto bookshelf = m_library.bookshelf();
    const ProductRecord record = recordOf(m_library.shelf(), productId).value_or(ProductRecord());
    // Re-tested at each press: with neither grid screen on top nothing
    // happens and the record keeps its state.
    LibraryGridScreen *top = topGridScreen();
    if (!top)
        return;
    // The item is given along with the size of the grid on top, not of this one. The connectivity
    // test is passed as a function, which leaves it to the decision whether to run it.
    const LibraryTiles::DownloadControlStep step = LibraryTiles::downloadControlFor(
        record, item, top->gridModel()->arrGridViewData().size(), [] { return Utility::checkInternetConnectivity(); },
        m_library.shelf().downloadsUnderWay());
    // Stored ahead of the outcome, so the bookshelf already has the text when a start or a cancel
    // reaches it.
    if (!step.storedProgress.isEmpty())
        bookshelf->storeProgressText(productId, step.storedProgress);
    // Model and row are both taken from the screen on top; a row of this screen's grid could
    // belong to another product there.
    LibraryGridModel *model = top->gridModel();
    const int row = top->shownRowOfProduct(productId);
    using LibraryTiles::DownloadControl;
    switch (step.outcome) {
    case DownloadControl::ForceReload:
        bookshelf->forceReloadBookshelf();
        return;
    case DownloadControl::Open:
        m_library.launcher()->tap(productId);
        return;
    case DownloadControl::Offline:
        KLAlert::showNetworkErrorMessage();
        return;
    case DownloadControl::Refused:
        KLAlert::displayAlert(appName(), CustomLocalizedString("ID_MAX_DOWNLOAD_LIMIT_MSG"),
                              CustomLocalizedString("ID_ALERT_BUTTON_TITLE_OK"));
        return;
    case DownloadControl::Cancel:
        // The tile goes back to the download picture and word before the bookshelf is told. Cancel
        // and start end in the same bookshelf call with the same arguments.
        model->changeTile(row, [](LibraryTiles::TileState &tile) {
            tile.ringVisible = true;
            tile.maskVisible = true;
            tile.mainButtonImage = QString::fromLatin1(LibraryTiles::kActionDownload);
            tile.actionState = QString::fromLatin1(LibraryTiles::kActionDownload);
        });
        bookshelf->onClickProductThumbnail(productId, item);
        return;
    case DownloadControl::Start:
        // Sets the ring to the progress the decision returned before the pause picture appears, so
        // the tile doesn't show an older fraction.
        top->updateProgressBar(float(step.progress), productId);
        // The picture changes; the word stays "download", so a second press
        // cancels (the record decides).
        model->changeTile(row, [](LibraryTiles::TileState &tile) {
            tile.ringVisible = true;
            tile.maskVisible = true;
            tile.mainButtonImage = QString::fromLatin1(LibraryTiles::kImagePauseDownload);
        });
        bookshelf->onClickProductThumbnail(productId, item);
        return;
    }
}

// The index isn't used; the id alone identifies the product.
void LibraryGridScreen::manageSelectionOfCellWithProductId(const QString &productId, qint64)
{
    // Kept as an optional, without the empty-record fallback used elsewhere, so that selectionFor
    // can tell a missing product from one with an empty record.
    const std::optional<ProductRecord> record = recordOf(m_library.shelf(), productId);
    const auto themes = m_library.shelf().readerThemesDownloading();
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
    const ProductRecord record = recordOf(m_library.shelf(), productId).value_or(ProductRecord());
    switch (LibraryTiles::launchFor(record)) {
    case LibraryTiles::Launch::ForcedPrompt:
    case LibraryTiles::Launch::OptionalPrompt: {
        // Both prompts share this block. The flag picks the message here and is kept for the
        // handler, because the same button can mean different things in the two prompts.
        const bool forced = LibraryTiles::launchFor(record) == LibraryTiles::Launch::ForcedPrompt;
        KLAlert::displayAlert(
            appName(), CustomLocalizedString(forced ? "ID_FORCE_CONTENT_UPDATE_MSG" : "ID_OPTIONAL_CONTENT_UPDATE_MSG"),
            CustomLocalizedString("ID_CONTENT_NOT_NOW_TITLE"), CustomLocalizedString("ID_CONTENT_UPDATE_TITLE"),
            [library = m_library, forced, productId](int response) {
                // The handler works on copies of the library access, the flag and the id, so the
                // answer doesn't depend on this screen still being there.
                switch (LibraryTiles::promptOutcome(forced, response)) {
                case LibraryTiles::PromptOutcome::UpdateContent:
                    library.bookshelf()->updateContentWithProductID(productId);
                    break;
                case LibraryTiles::PromptOutcome::Open:
                    library.launcher()->open(productId);
                    break;
                case LibraryTiles::PromptOutcome::Nothing:
                    break;
                }
            });
        return;
    }
    case LibraryTiles::Launch::Open:
        m_library.launcher()->open(productId);
        return;
    }
}

void LibraryGridScreen::openDetail(const QString &productId)
{
    AppDelegate *delegate = AppDelegate::sharedDelegate();
    Storyboard *storyboard = delegate ? delegate->mainStoryboard() : nullptr;
    // A missing delegate or storyboard leaves scene null, which the cast below turns into the same
    // quiet return as a scene of the wrong class.
    ViewController *scene =
        storyboard ? storyboard->instantiateControllerWithIdentifier(QString::fromLatin1(kDetailScene)) : nullptr;
    auto *detail = qobject_cast<ProductDetailViewController *>(scene);
    if (!detail) {
        // Nothing has taken ownership of the scene yet, so one of another class must be freed
        // here. Deleting null does nothing.
        delete scene;
        return;
    }
    // Set before presenting, so the detail screen already knows its product when it appears.
    detail->setSelectedProductID(productId);
    // The screen on top presents it (the information button acts on any).
    auto *top = qobject_cast<ViewController *>(PresentationStack::shared().top());
    (top ? top : this)->presentViewController(detail, new MyCustomAnimator);
}

void LibraryGridScreen::openFolder(const QString &folderId)
{
    // The current folder has to be set before the segue, because the segue carries no folder id of
    // its own.
    m_library.bookshelf()->setCurrentFolderParentId(folderId);
    performSegueWithIdentifier(QString::fromLatin1(kFolderSegue));
}

void LibraryGridScreen::prepareForSegue(StoryboardSegue *segue)
{
    // Other segues, such as the one to the folder screen, pass through without a product path.
    if (!segue || segue->identifier() != launchSegueIdentifier())
        return;
    // The path comes from the shared launch context, so it must be stored there before the launch
    // segue is performed. A destination that isn't a ProductPathScreen is left alone.
    if (auto *launch = dynamic_cast<ProductPathScreen *>(segue->destinationController()))
        launch->setProductPath(LaunchContext::shared().launchedProductPath());
}
