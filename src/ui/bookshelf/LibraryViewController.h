#pragma once

#include "core/ui/BookshelfScreenEvents.h"
#include "core/ui/LibraryScreen.h"
#include "core/ui/ScreenInterfaces.h"
#include "ui/shell/StandInScreen.h"

class QListWidget;

// The library screen (stand-in until the bookshelf screen arrives): shows the
// shelf as a plain list of product titles.
class LibraryViewController : public StandInScreen,
                              public IdentifiedScreen,
                              public LibraryIconsReceiver,
                              public BookshelfScreenEvents
{
    Q_OBJECT
    Q_INTERFACES(IdentifiedScreen LibraryIconsReceiver BookshelfScreenEvents)
public:
    explicit LibraryViewController(QWidget *parent = nullptr);

    ScreenKind screenKind() const override { return ScreenKind::Library; }

    void newIconsAdded() override;
    void reloadViewsOnFeatureUpdate() override {}
    void updateFilters() override;
    void startSyncViewAnimation() override { m_syncAnimating = true; }
    void stopSyncViewAnimation() override { m_syncAnimating = false; }
    bool isSyncViewAnimating() const override { return m_syncAnimating; }
    // Both the shelf refresh and the bookshelf events hand the list here.
    void populateViewWithProducts(const QStringList &productIds, bool forceReload) override;

    // Bookshelf events: the stand-in shows no tiles, so it takes the rest and does nothing.
    QStringList arrProductList() const override { return {}; }
    void updateCellAtIndexPath(int, const QString &) override {}
    void reloadCollectionView() override {}
    void updateBookShelfOnDownloadOfProduct(const QString &) override {}
    void updateMessageViewWithIndex(const QString &) override {}
    void reloadViewForTheme(const QString &) override {}
    void updateProgressBar(float, const QString &) override {}
    void hideBookDownloadingProgressAndArchive(const QString &) override {}
    QString selectedProductID() const override { return {}; }
    void managePreprocessingMessages() override {}
    void updateBookShelfOnDownloadOfProduct() override {}
    void updateViewAfterUnzippingOfProduct() override {}
    void setProductData() override {}
    void updateProductDetailView() override {}

protected:
    void viewDidLoad() override;

private:
    QListWidget *m_shelfList = nullptr;
    bool m_syncAnimating = false;
};
