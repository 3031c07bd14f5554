#pragma once

#include "core/ui/BookshelfScreenEvents.h"
#include "core/ui/ScreenInterfaces.h"
#include "ui/shell/StandInScreen.h"

class QLabel;

// The product detail screen.
// Stand-in until the product detail screen: says which product it shows and
// goes back. It takes the bookshelf's detail events and does nothing with them.
class ProductDetailViewController : public StandInScreen, public IdentifiedScreen, public BookshelfScreenEvents
{
    Q_OBJECT
    Q_INTERFACES(IdentifiedScreen BookshelfScreenEvents)
public:
    explicit ProductDetailViewController(QWidget *parent = nullptr);

    ScreenKind screenKind() const override { return ScreenKind::ProductDetail; }

    QString selectedProductID() const override { return m_selectedProductID; }
    void setSelectedProductID(const QString &productId);
    Q_INVOKABLE void back() override;

    QStringList arrProductList() const override { return {}; }
    void populateViewWithProducts(const QStringList &, bool) override {}
    void updateCellAtIndexPath(int, const QString &) override {}
    void reloadCollectionView() override {}
    void updateBookShelfOnDownloadOfProduct(const QString &) override {}
    void updateMessageViewWithIndex(const QString &) override {}
    void reloadViewForTheme(const QString &) override {}
    void updateProgressBar(float, const QString &) override {}
    void hideBookDownloadingProgressAndArchive(const QString &) override {}
    void managePreprocessingMessages() override {}
    void updateBookShelfOnDownloadOfProduct() override {}
    void updateViewAfterUnzippingOfProduct() override {}
    void setProductData() override {}
    void updateProductDetailView() override {}

protected:
    void viewDidLoad() override;

private:
    QString m_selectedProductID;
    QLabel *m_productLabel = nullptr;
};
