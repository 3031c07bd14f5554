// The content update of a ready product: its content thrown away, its record
// back to not downloaded, and its download started again from the screen on
// top, so it is fetched as on its first download with fresh metadata.
#include "core/bookshelf/BookshelfArchive.h"

#include "core/bookshelf/BookshelfManager.h"

#include "core/bookshelf/BookshelfLog.h"
#include "core/bookshelf/ProductState.h"
#include "core/productdb/DatabaseConnect.h"
#include "core/readerdb/DatabaseReaderConnect.h"
#include "core/services/UtilityNetwork.h"
#include "core/state/Queues.h"
#include "core/state/SettingsKeys.h"
#include "core/state/SettingsStore.h"
#include "core/ui/BookshelfScreenEvents.h"
#include "core/ui/KLAlert.h"
#include "core/ui/ScreenInterfaces.h"
#include "core/ui/UiServices.h"
#include "core/ui/UtilityLoaders.h"
#include "core/util/Validity.h"
#include "platform/MainQueue.h"

#include <QPointer>

namespace {

// The download starts again this long after the content is gone.
constexpr int kRestartDelayMs = 500;

QString key(const char *name)
{
    return QString::fromLatin1(name);
}

QObject *mainContentView()
{
    ScreenPlatform *screens = UiServices::screens();
    return screens ? screens->mainContentView() : nullptr;
}

} // namespace

void BookshelfArchive::updateContentWithProductID(const QString &productId)
{
    if (!Utility::checkInternetConnectivity()) {
        m_owner.cleanLaunchProductID();
        KLAlert::showNetworkErrorMessage();
        return;
    }
    const QPointer<QObject> view = mainContentView();
    Queues::shared().operationsQueue().async([bookshelf = m_owner.shared_from_this(), productId, view] {
        Utility::startHSLoaderInView(view.data());
        bookshelf->archive().archiveProductsForContentUpdate(productId);
        Utility::stopHSLoaderInView(view.data());
        MainQueue::after(kRestartDelayMs, [bookshelf, productId] {
            if (!Validity::isStringValid(productId))
                return;
            // Only the library or folder tile of the product, or the detail
            // screen showing it, starts the download; anywhere else the
            // product stays not downloaded.
            if (!BookshelfScreens::sendToTile(productId))
                BookshelfScreens::sendNow(
                    BookshelfScreens::Detail, productId,
                    [](BookshelfScreenEvents &screen, ScreenKind) { screen.updateProductDetailView(); });
            bookshelf->cleanLaunchProductID();
        });
    });
}

void BookshelfArchive::archiveProductsForContentUpdate(const QString &productId)
{
    resetProductsDataForContentUpdate(productId);
    removeProductFiles(productId);
    MainQueue::async([bookshelf = m_owner.shared_from_this(), productId] {
        bookshelf->dicPreprocessingMessage().modify([&](auto &messages) { messages.remove(productId); });
        switch (ScreenInterfaces::topScreenKind()) {
        case ScreenKind::Library:
        case ScreenKind::Folder:
            bookshelf->shelf().updateBookshelf();
            break;
        case ScreenKind::ProductDetail:
            BookshelfScreens::sendNow(BookshelfScreens::Detail, productId,
                                      [](BookshelfScreenEvents &screen, ScreenKind) { screen.setProductData(); });
            break;
        default:
            break;
        }
    });
}

void BookshelfArchive::resetProductsDataForContentUpdate(const QString &productId)
{
    if (!ProductRecords::isAcceptableProductId(productId)) {
        qCWarning(lcBookshelf) << "Content update skipped: not a product id:" << productId;
        return;
    }
    std::optional<ProductRecord> found = m_owner.record(productId);
    if (!found)
        return;
    const QString userName = SettingsStore::shared().dicAppSettings().string(key(SettingsKeys::kUserName));
    ProductState::markArchived(*found);
    // Records change on the main queue: the same keys on the live record.
    MainQueue::async([bookshelf = m_owner.shared_from_this(), productId] {
        bookshelf->bookShelfProductsData().modify([&](auto &records) {
            const auto present = records.find(productId);
            if (present != records.end())
                ProductState::markArchived(present.value());
        });
    });
    Queues::shared().databaseQueue().async([row = *found] { DatabaseConnect::updateDataToProductTable(row); });
    Queues::shared().readerDatabaseQueue().async([userName, productId] {
        DataObjectReaderVO data;
        data.userName = userName;
        data.content_id = productId;
        DatabaseReaderConnect::deleteDataFromProductInformationTable(data);
    });
}
