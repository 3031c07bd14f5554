#pragma once

#include "core/launch/LibraryAccess.h"
#include "core/ui/BookshelfScreenEvents.h"
#include "core/ui/ScreenInterfaces.h"
#include "ui/bookshelf/LibraryGridModel.h"
#include "ui/bookshelf/LibraryTileDelegate.h"
#include "ui/shell/ViewController.h"

#include <QMenu>
#include <QPointer>

class LibraryGridView;
class QLabel;

// What the bookshelf screen and the folder screen share: the tile grid
// (`libraryCollectionView`) over its model, the empty-shelf message, the
// population, and what a click on a tile leads to. Each screen adds its own
// strips and the few steps where the two differ.
class LibraryGridScreen : public ViewController, public IdentifiedScreen, public BookshelfScreenEvents
{
    Q_OBJECT
    Q_INTERFACES(IdentifiedScreen BookshelfScreenEvents)
public:
    LibraryGridScreen(LibraryTiles::Grid grid, LibraryAccess library, QWidget *parent = nullptr);

    LibraryGridView *libraryCollectionView() const { return m_grid; }
    LibraryGridModel *gridModel() const { return m_model; }
    QLabel *labelNoContentAvailable() const { return m_labelNoContent; }
    QWidget *boxLibraryContent() const { return m_boxContent; }

    // Grid events of the bookshelf.
    QStringList arrProductList() const override { return m_model->arrProductList(); }
    // Any thread: the ids' pictures are resolved off the GUI thread, then the
    // grid is filled on the main queue; of two populations the later stays.
    void populateViewWithProducts(const QStringList &productIds, bool forceReload) override;
    void reloadCollectionView() override;
    // The tile's download control, for the tile at item of the grid on top;
    // it acts only while a library or folder screen is on top.
    void updateCellAtIndexPath(int item, const QString &productId) override;
    // Settle the tile, one model reset, then the unpacking spinner on a later
    // turn of the main queue (dropped with the screen).
    void updateBookShelfOnDownloadOfProduct(const QString &productId) override;
    void updateMessageViewWithIndex(const QString &) override {}
    void reloadViewForTheme(const QString &) override {}
    // The tile in place, when in view: only its rectangle is repainted.
    void updateProgressBar(float progress, const QString &productId) override;
    void hideBookDownloadingProgressAndArchive(const QString &productId) override;
    QString selectedProductID() const override { return {}; }
    void managePreprocessingMessages() override {}
    void updateBookShelfOnDownloadOfProduct() override {}
    void updateViewAfterUnzippingOfProduct() override {}
    void setProductData() override {}
    void updateProductDetailView() override {}

    // Shows or hides the empty-shelf message on a later turn of the main queue.
    virtual void displayContentMessage(bool show) = 0;

    // A click on a product tile, and the launch of a ready product.
    void manageSelectionOfCellWithProductId(const QString &productId, qint64 index);
    void launchProductWithId(const QString &productId);
    // A folder tile's click: the folder becomes the current folder and the
    // folder screen opens on it.
    void openFolder(const QString &folderId);

    // The row of the product's tile while the grid shows it, else -1.
    int shownRowOfProduct(const QString &productId) const;
    // A press on a part of the row's tile (click, Space, the tile's menu).
    void pressTilePart(int row, LibraryTileDelegate::Part part);
    // The menu of the visible buttons of the row's tile (menu key, Shift+F10);
    // none when the tile shows none of them.
    QMenu *showTileMenu(int row);
    QMenu *tileMenu() const { return m_tileMenu; }

    void prepareForSegue(StoryboardSegue *segue) override;
    QWidget *preferredFocusWidget() override;
    // Settled populations (tests, benchmarks).
    int populationsApplied() const { return m_populationsApplied; }
    // Unpacking-spinner steps run after finished downloads (tests).
    int spinnerStepsRun() const { return m_spinnerStepsRun; }

    static constexpr char kFolderSegue[] = "LibraryToBrowseFolderIdentifier";
    static constexpr char kDetailScene[] = "ProductDetailViewController";

protected:
    const LibraryAccess &library() const { return m_library; }
    // Builds the grid and the message in the content box.
    void buildGrid(QWidget *contentBox, QLabel *noContentLabel);
    // The segue that opens a media, web or document product from this screen.
    virtual QString launchSegueIdentifier() const = 0;
    // A folder tile's open button.
    virtual void openFolderFromButton(const QString &folderId) = 0;
    // After a population filled the grid (the header step of the library).
    virtual void populationApplied() {}
    // Escape or Alt+Left in the grid.
    virtual void leaveRequested() {}
    // The search field, where there is one, gives up the keyboard focus.
    virtual void releaseSearchFocus() {}
    // Whether a finished download of a record without "folder" gets the
    // unpacking spinner on this screen.
    virtual bool spinnerAfterDownload(const QString &productType) const = 0;
    // Escape and Alt+Left anywhere in the screen, as in the grid.
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void applyPopulation(quint64 sequence, const QStringList &ids, const QList<PictureSource> &pictures);
    void tileClicked(const QModelIndex &index, LibraryTileDelegate::Part part);
    void mainButtonPressed(int row, const LibraryTiles::TileState &state);
    void openDetail(const QString &productId);
    void launchRoad(const QString &productId);

    LibraryAccess m_library;
    LibraryTiles::Grid m_gridKind;
    LibraryGridModel *m_model = nullptr;
    LibraryTileDelegate *m_delegate = nullptr;
    LibraryGridView *m_grid = nullptr;
    QLabel *m_labelNoContent = nullptr;
    QWidget *m_boxContent = nullptr;
    quint64 m_populationsStarted = 0;
    quint64 m_newestApplied = 0;
    int m_populationsApplied = 0;
    int m_spinnerStepsRun = 0;
    QPointer<QMenu> m_tileMenu;
    // The product of the current tile while the model resets.
    QString m_currentBeforeReset;
};
