#pragma once

#include "core/ui/BookshelfScreenEvents.h"
#include "core/ui/ScreenInterfaces.h"

#include <QObject>
#include <QStringList>

// A bookshelf, folder or detail screen for logic tests: it says its kind,
// takes the bookshelf events and records each as one line ("progress:7:0.50",
// "hide:7", "finished:7", "finished", "message:7", "manage", "cell:2:7" …).
class RecordingScreen : public QObject, public IdentifiedScreen, public BookshelfScreenEvents
{
    Q_OBJECT
    Q_INTERFACES(IdentifiedScreen BookshelfScreenEvents)
public:
    RecordingScreen(ScreenKind kind, const QString &selectedProductId = {}, QObject *parent = nullptr);

    QStringList events;
    QStringList products; // the grid's list
    QString shownProduct; // the detail screen's product

    ScreenKind screenKind() const override { return m_kind; }

    QStringList arrProductList() const override { return products; }
    void populateViewWithProducts(const QStringList &ids, bool force) override;
    void updateCellAtIndexPath(int item, const QString &productId) override;
    void reloadCollectionView() override { events << QStringLiteral("reload"); }
    void updateBookShelfOnDownloadOfProduct(const QString &productId) override;
    void updateMessageViewWithIndex(const QString &productId) override;
    void reloadViewForTheme(const QString &themeId) override;
    void updateProgressBar(float fraction, const QString &productId) override;
    void hideBookDownloadingProgressAndArchive(const QString &productId) override;
    QString selectedProductID() const override { return shownProduct; }
    void managePreprocessingMessages() override { events << QStringLiteral("manage"); }
    void updateBookShelfOnDownloadOfProduct() override { events << QStringLiteral("finished"); }
    void updateViewAfterUnzippingOfProduct() override { events << QStringLiteral("unzipped"); }
    void setProductData() override { events << QStringLiteral("setProductData"); }
    void updateProductDetailView() override { events << QStringLiteral("updateDetail"); }

private:
    ScreenKind m_kind;
};
