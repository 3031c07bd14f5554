#pragma once

#include "core/ui/BookshelfScreenEvents.h"
#include "core/ui/ScreenInterfaces.h"
#include "ui/shell/StandInScreen.h"

// The library screen (stand-in until the bookshelf screen arrives).
class LibraryViewController : public StandInScreen, public IdentifiedScreen, public BookshelfScreenEvents
{
    Q_OBJECT
    Q_INTERFACES(IdentifiedScreen BookshelfScreenEvents)
public:
    explicit LibraryViewController(QWidget *parent = nullptr);

    ScreenKind screenKind() const override { return ScreenKind::Library; }

    // Bookshelf events: the stand-in shows no products, so it takes them and does nothing.
    QStringList arrProductList() const override { return {}; }
    void populateViewWithProducts(const QStringList &, bool) override {}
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
};
