#pragma once

#include "core/ui/ScreenInterfaces.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

// What the bookshelf tells the screens that show products (the library grid,
// the folder grid and the product detail screen) when a product changes in
// the background: download progress, a stop, a finish, unpacking, messages,
// refreshes. The logic never looks at a screen's class: a screen implements
// this interface (listed with Q_INTERFACES) and says its kind through
// IdentifiedScreen. Each screen acts only on the operations meant for its
// kind; the others may be empty. Main queue only.
class BookshelfScreenEvents
{
public:
    virtual ~BookshelfScreenEvents() = default;

    // Grid screens (library and folder).
    // The product ids shown in the grid, in grid order.
    virtual QStringList arrProductList() const = 0;
    // The shelf query's product ids in display order; forceReload is true only
    // for the library grid's forced reload. Any thread: the screen moves its
    // view work to the main queue itself.
    virtual void populateViewWithProducts(const QStringList &productIds, bool forceReload) = 0;
    // The tile's download and open action, for the tile at item (section 0).
    virtual void updateCellAtIndexPath(int item, const QString &productId) = 0;
    virtual void reloadCollectionView() = 0;
    virtual void updateBookShelfOnDownloadOfProduct(const QString &productId) = 0;
    // The library grid only: refresh the product's preprocessing message (the
    // screen finds the tile itself).
    virtual void updateMessageViewWithIndex(const QString &productId) = 0;
    virtual void reloadViewForTheme(const QString &themeId) = 0;

    // All three screens.
    virtual void updateProgressBar(float fraction, const QString &productId) = 0;
    virtual void hideBookDownloadingProgressAndArchive(const QString &productId) = 0;

    // The detail screen: the product it shows, and its refreshes.
    virtual QString selectedProductID() const = 0;
    virtual void managePreprocessingMessages() = 0;
    virtual void updateBookShelfOnDownloadOfProduct() = 0;
    virtual void updateViewAfterUnzippingOfProduct() = 0;
    virtual void setProductData() = 0;
    virtual void updateProductDetailView() = 0;
};

Q_DECLARE_INTERFACE(BookshelfScreenEvents, "dodizi.core.ui.BookshelfScreenEvents")

// The one way bookshelf events reach a screen: the screen on top of the
// presentation stack, when it is of a receiving kind, is told; nobody else.
namespace BookshelfScreens {

// Which kinds of screen take an event.
enum Receiver : unsigned {
    Library = 1,
    Folder = 2,
    Detail = 4,
    Grids = Library | Folder,
    All = Library | Folder | Detail,
};

// How a detail screen on top is tested.
enum class DetailTest {
    SameProduct, // only when it shows the event's product
    Any,         // whatever product it shows
};

using Event = std::function<void(BookshelfScreenEvents &screen, ScreenKind kind)>;

// On the main queue now: the screen on top when it is a receiver (tested in
// the order library, folder, detail) that takes the interface, else none.
BookshelfScreenEvents *topReceiver(unsigned receivers, const QString &productId,
                                   DetailTest detailTest = DetailTest::SameProduct, ScreenKind *kind = nullptr);
// On the main queue now: hands the top receiver to the event; false when
// there was none (the event is dropped).
bool sendNow(unsigned receivers, const QString &productId, const Event &event,
             DetailTest detailTest = DetailTest::SameProduct);
// Posts sendNow to the main queue: the screen is looked at and told in that
// same later task, so it cannot change between the two.
void send(unsigned receivers, const QString &productId, Event event, DetailTest detailTest = DetailTest::SameProduct);
// On the main queue now: the tile of the product in the top grid screen's
// list (library or folder) gets its download and open action; false when the
// product is not shown there.
bool sendToTile(const QString &productId);

} // namespace BookshelfScreens
