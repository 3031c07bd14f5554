// Unpacking a downloaded product package into its product folder, and the
// finishing step that marks the product ready.
#include "core/bookshelf/BookshelfUnpacking.h"

#include "core/bookshelf/BookshelfManager.h"

#include "core/bookshelf/BookDownloadCompletionServices.h"
#include "core/bookshelf/BookshelfLog.h"
#include "core/bookshelf/BookshelfReaderThemes.h"
#include "core/productdb/DatabaseConnect.h"
#include "core/state/DataFolders.h"
#include "core/state/Queues.h"
#include "core/state/SessionState.h"
#include "core/ui/BookshelfScreenEvents.h"
#include "core/ui/UiServices.h"
#include "core/ui/UtilityLoaders.h"
#include "core/util/LocalizedStrings.h"
#include "core/util/ProductKind.h"
#include "platform/MainQueue.h"
#include "platform/ZipExtractor.h"

#include <QFile>
#include <QFileInfo>

using namespace ProductRecordKeys;

namespace {

// Null when no screen platform is set, so the result can be null wherever it is passed on.
QObject *mainContentView()
{
    ScreenPlatform *screens = UiServices::screens();
    return screens ? screens->mainContentView() : nullptr;
}

} // namespace

BookshelfUnpacking::BookshelfUnpacking(BookshelfManager &owner, BookshelfStores &stores)
    : m_owner(owner), m_stores(stores)
{
}

void BookshelfUnpacking::unZipEBook(const QString &productId)
{
    // The id names the folder and the package: anything else deletes nothing.
    if (!ProductRecords::isAcceptableProductId(productId)) {
        qCWarning(lcBookshelf) << "Unpacking skipped: not a product id:" << productId;
        return;
    }
    // Checked before the id enters the set, so that leaving here has nothing to release.
    const std::optional<ProductRecord> found = m_owner.record(productId);
    if (!found)
        return;
    // A second run would find the package gone and report it missing.
    if (m_productsUnpacking.contains(productId)) {
        qCInfo(lcBookshelf) << "Unpacking of product" << productId << "already under way";
        return;
    }
    // From here the id must leave the set again through setProductsDataAfterUnzipped or
    // unpackingFailed. A new path that ends in neither would make later calls for this product
    // stop at the test above.
    m_productsUnpacking.insert(productId);
    const QString type = ProductRecords::text(*found, kProductType);
    const QString reader = ProductRecords::text(*found, kRenderMetadata);
    // Both tests must hold, in any letter case: an ebook with reader "OSTREL" takes the staged
    // path, while an ebook with another reader, or another product type with this one, goes to
    // normalUnzip.
    if (type.compare(productTypeName(ProductKind::Ebook), Qt::CaseInsensitive) == 0 &&
        reader.compare(QLatin1String("ostrel"), Qt::CaseInsensitive) == 0)
        unZipAndPreprocessEPub(productId);
    else
        normalUnzip(productId);
}

bool BookshelfUnpacking::extractPackage(const QString &productId)
{
    const QString contentFolder = DataFolders::shared().productDownloadPath();
    // With an empty content folder, product 42 would give the path "/42.zip" at the root of the
    // file system, so nothing is swept, extracted or deleted before both parts are known to be
    // usable.
    if (contentFolder.isEmpty() || !ProductRecords::isAcceptableProductId(productId)) {
        qCWarning(lcBookshelf) << "Unpacking skipped: no content folder or product id" << productId;
        return false;
    }
    // For content folder "/data" and product 42 the package is "/data/42.zip" and the destination
    // "/data/42".
    const QString package = QStringLiteral("%1/%2.zip").arg(contentFolder, productId);
    const QString destination = QStringLiteral("%1/%2").arg(contentFolder, productId);
    // Unpackings into this folder run one at a time on this queue: whatever
    // staging lies there now was left by one that was stopped.
    if (const Status swept = ZipExtractor::removeStaleStaging(contentFolder); !swept)
        qCWarning(lcBookshelf).noquote() << "Staging left by an earlier unpacking not removed:" << swept.message();
    const Status status = ZipExtractor(package).extract(destination, productId);
    if (!status.ok()) {
        qCWarning(lcBookshelf).noquote() << "Package of product" << productId << "not unpacked:" << status.message();
        return false;
    }
    const QFileInfo folder(destination);
    // The result on disk is checked as well as the status. QFileInfo::isDir follows links, so a
    // link to a folder would pass that test alone; isSymLink turns it down, and the package is
    // then kept.
    if (!folder.isDir() || folder.isSymLink())
        return false;
    // Only now that the product folder is in place may the package go.
    if (!QFile::remove(package))
        qCInfo(lcBookshelf) << "Package of product" << productId << "not deleted";
    // A package that could not be deleted is logged and still counts as success, since the content
    // is in place.
    return true;
}

// Called from the unzip queue by both unpacking paths. clearMessage is true for the staged path,
// which has put up a preprocessing message that must be taken down; normalUnzip shows none and
// passes false.
void BookshelfUnpacking::unpackingFailed(const QString &productId, bool clearMessage)
{
    // The alert, the cancel and the record change belong to the main queue.
    MainQueue::async([self = m_owner.shared_from_this(), productId, clearMessage] {
        // Releases the id, so that the product can be handed to unZipEBook again later.
        self->unpacking().m_productsUnpacking.remove(productId);
        Utility::stopHSLoaderInView(mainContentView());
        self->displayDownloadCorruptedErrorMessageForProduct(productId);
        if (clearMessage)
            self->showPreprocessingMessage(QString(), productId, false);
    });
}

void BookshelfUnpacking::unZipAndPreprocessEPub(const QString &productId)
{
    m_owner.showPreprocessingMessage(CustomLocalizedString("ID_PREPROCESSING_MESSAGE_STAGE1"), productId, true);
    // Ties this unpacking to the current primary number. If the primary number changes afterwards,
    // shouldContinuePreprocessingOperations finds the two different and answers false.
    m_secondryPreProcessingSessionID.store(m_owner.primaryPreProcessingSessionID());
    // Looked up here, on the main queue, in the user's language.
    const QString stage2 = CustomLocalizedString("ID_PREPROCESSING_MESSAGE_STAGE2");
    // The captured shared pointer keeps the manager, and with it this object, alive until the task
    // has run. Inside the task members are reached through self; extractPackage is static and
    // needs no object.
    Queues::shared().autoUnzipQueue().async([self = m_owner.shared_from_this(), productId, stage2] {
        self->showPreprocessingMessage(stage2, productId, true);
        if (!extractPackage(productId)) {
            self->unpacking().unpackingFailed(productId, true);
            return;
        }
        // Back to the main queue, because the finishing step changes m_productsUnpacking, which
        // belongs there.
        MainQueue::async([self, productId] { self->unpacking().setProductsDataAfterUnzipped(productId); });
    });
}

void BookshelfUnpacking::normalUnzip(const QString &productId)
{
    Queues::shared().autoUnzipQueue().async([self = m_owner.shared_from_this(), productId] {
        if (!extractPackage(productId)) {
            self->unpacking().unpackingFailed(productId, false);
            return;
        }
        MainQueue::async([self, productId] {
            // The callback runs as the last step, after the record, the row and the theme have
            // been dealt with, so the detail screen updates from the finished state.
            self->unpacking().setProductsDataAfterUnzipped(productId, [productId] {
                BookshelfScreens::sendNow(
                    BookshelfScreens::Detail, productId,
                    [](BookshelfScreenEvents &screen, ScreenKind) { screen.updateViewAfterUnzippingOfProduct(); });
            });
        });
    });
}

// Works in three turns: the record is changed on the main queue, the row is written and the theme
// looked up on the database queue, and the screens are told back on the main queue. Code that
// needs the end of all this belongs in then, not after the call.
void BookshelfUnpacking::setProductsDataAfterUnzipped(const QString &productId, std::function<void()> then)
{
    m_productsUnpacking.remove(productId);
    std::optional<ProductRecord> found = m_owner.record(productId);
    // The record can be gone by the time the extraction ends. The message is still taken down and
    // then still runs, here directly instead of on a later turn.
    if (!found) {
        m_owner.showPreprocessingMessage(QString(), productId, false);
        if (then)
            then();
        return;
    }
    found->insert(QString::fromLatin1(kIsArchived), QString::fromLatin1(ProductRecordValues::kFalse));
    found->insert(QString::fromLatin1(kIsProductExtracted), QString::fromLatin1(ProductRecordValues::kTrue));
    m_owner.storeRecord(productId, *found);
    // The database task gets its own copy, so later changes to the stored record do not alter the
    // row it writes.
    const ProductRecord copy = *found;
    // The product is ready: only now is its download reported.
    BookDownloadCompletionServices().bookDownloadCompleted(productId);

    const QString themeId = found->value(QString::fromLatin1(kReaderThemeId)).toString();
    const bool isReaderBook = ::isReaderBook(productKindOf(found->value(QString::fromLatin1(kProductType))));

    // The theme's row is read on the database queue, after the write above;
    // the rest goes on on the main queue.
    const auto finish = [productId, themeId, isReaderBook,
                         then = std::move(then)](const std::shared_ptr<BookshelfManager> &self, bool themeOnDisk) {
        self->showPreprocessingMessage(QString(), productId, false);
        BookshelfStores &stores = self->unpacking().m_stores;
        const bool themeDownloading = stores.themes.arrReaderThemesDownloading().get().contains(themeId);
        // A book whose theme is not requested after all (it names none, or
        // the request is refused) waits for no theme: its screens hear now.
        const bool themeRequested = !themeDownloading && !themeOnDisk && isReaderBook &&
                                    self->readerThemes().startReaderThemeDownloadingProcessWithProductData(themeId);
        // The tests above run in order, so a download is requested only for a reader book whose
        // theme is neither downloading nor on disk. If that request is accepted, the detail
        // screens are not told here; in the other cases they are told at once.
        if (!themeRequested) {
            if (themeDownloading)
                stores.themes.arrReaderThemesDownloading().modify([&](QStringList &ids) { ids.removeAll(themeId); });
            BookshelfScreens::sendNow(
                BookshelfScreens::Detail, productId,
                [productId](BookshelfScreenEvents &screen, ScreenKind) {
                    // DetailTest::Any can also reach a screen showing another product, so the
                    // update is limited to the matching one, while the preprocessing messages are
                    // refreshed on whichever screen is reached.
                    if (screen.selectedProductID() == productId)
                        screen.updateViewAfterUnzippingOfProduct();
                    screen.managePreprocessingMessages();
                },
                BookshelfScreens::DetailTest::Any);
        }
        // The grids redraw whether or not a theme was requested, since the product's own state has
        // changed either way.
        BookshelfScreens::sendNow(BookshelfScreens::Grids, productId,
                                  [](BookshelfScreenEvents &screen, ScreenKind) { screen.reloadCollectionView(); });
        if (then)
            then();
    };
    Queues::shared().databaseQueue().async([self = m_owner.shared_from_this(), copy, themeId, finish] {
        DatabaseConnect::updateDataToProductTable(copy);
        const QVariantMap themeData = DatabaseConnect::getReaderThemeDataForReaderThemeWithId(themeId);
        // A theme counts as on disk when its row holds a version text; a missing row or an empty
        // version both give false.
        const bool themeOnDisk = !themeData.value(QStringLiteral("readerThemeVersion")).toString().isEmpty();
        MainQueue::async([self, themeOnDisk, finish] { finish(self, themeOnDisk); });
    });
}

// Example with primary number 5: a secondary of 5 continues, a secondary of 4 reloads the shelf
// and stops, and a secondary of 0 continues. Without a signed-in user the numbers are not looked
// at.
bool BookshelfUnpacking::shouldContinuePreprocessingOperations()
{
    if (!SessionState::shared().isUserLoggedIn()) {
        m_owner.forceReloadBookshelf();
        return false;
    }
    // Loaded once, so that both tests below judge the same value even if another queue stores a
    // new one in between.
    const quint64 secondary = m_secondryPreProcessingSessionID.load();
    if (secondary == m_owner.primaryPreProcessingSessionID())
        return true;
    // Zero is the initial value, meaning no number has been set yet, so there is nothing to differ
    // from and the work goes on.
    if (secondary != 0) {
        m_owner.forceReloadBookshelf();
        return false;
    }
    return true;
}
