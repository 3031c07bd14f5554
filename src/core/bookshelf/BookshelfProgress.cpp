// Download progress and preprocessing messages: kept in the bookshelf and
// shown on the screen on top.
#include "core/bookshelf/BookshelfDownloads.h"

#include "core/bookshelf/BookshelfManager.h"

#include "core/ui/BookshelfScreenEvents.h"
#include "core/util/LocalizedStrings.h"
#include "core/util/Validity.h"
#include "core/util/ValueText.h"
#include "platform/MainQueue.h"

#include <algorithm>

// Records the fraction and passes it to the screens. Called off the main thread, the work is
// queued there and holds the bookshelf until it has run.
void BookshelfDownloads::updateProgressBar(float progress, const QString &productId)
{
    // On the main queue (the download's callbacks) it runs at once, so that a
    // finish reported right after the last progress is never overwritten by it.
    auto work = [bookshelf = m_owner.shared_from_this(), progress, productId] {
        const QString productKey = QString::fromLatin1(ProductRecordKeys::kProductProgess);
        // Values outside the range are pulled to its ends: 1.2 becomes 1 and is stored as
        // "1.000000", -0.1 becomes 0.
        const float fraction = std::clamp(progress, 0.0f, 1.0f);
        // Finding and changing the record happen in one modify call, and a missing product is not
        // added. Late progress for a product taken off the shelf therefore creates no stray
        // record.
        const bool known = bookshelf->bookShelfProductsData().modify([&](auto &records) {
            auto present = records.find(productId);
            if (present == records.end())
                return false;
            present.value().insert(productKey, QString::asprintf("%f", double(fraction)));
            return true;
        });
        if (!known)
            return;
        // The screens are told after the record is updated and get the same clamped fraction, so
        // both agree.
        BookshelfScreens::sendNow(BookshelfScreens::All, productId,
                                  [fraction, productId](BookshelfScreenEvents &screen, ScreenKind) {
                                      screen.updateProgressBar(fraction, productId);
                                  });
    };
    if (MainQueue::isMainThread())
        work();
    else
        MainQueue::async(std::move(work));
}

// Always queued, even from the main thread, so the message is not yet in place when the call
// returns. A valid product id with a text stores the message, and with an empty text removes it;
// without a valid id the entries already present are overwritten.
void BookshelfDownloads::showPreprocessingMessage(const QString &message, const QString &productId, bool shouldAnimate)
{
    MainQueue::async([bookshelf = m_owner.shared_from_this(), message, productId, shouldAnimate] {
        // The flag is kept as text, "1" or "0".
        const QVariantMap entry{
            {QStringLiteral("shouldAnimate"), QString::number(shouldAnimate ? 1 : 0)},
            {QStringLiteral("message"), message},
        };
        if (!Validity::isStringValid(productId)) {
            // Every product shown with a message now shows this one.
            bookshelf->dicPreprocessingMessage().modify([&](QMap<QString, QVariantMap> &messages) {
                // Only values are replaced, no entry is added or removed, and the screens are not
                // told on this path.
                for (auto it = messages.begin(); it != messages.end(); ++it)
                    it.value() = entry;
            });
            return;
        }
        bookshelf->dicPreprocessingMessage().modify([&](QMap<QString, QVariantMap> &messages) {
            if (message.isEmpty())
                messages.remove(productId);
            else
                messages.insert(productId, entry);
        });
        // A detail screen refreshes its messages as a whole, while the library updates just this
        // product's message view.
        BookshelfScreens::sendNow(BookshelfScreens::Library | BookshelfScreens::Detail, productId,
                                  [productId](BookshelfScreenEvents &screen, ScreenKind kind) {
                                      if (kind == ScreenKind::ProductDetail)
                                          screen.managePreprocessingMessages();
                                      else
                                          screen.updateMessageViewWithIndex(productId);
                                  });
    });
}

// Restores the first-stage message for products whose package was downloaded but not yet unpacked.
// It works on copies of the list and the records, and each message is shown through the queued
// call above.
void BookshelfDownloads::setPreprocessMessagesOnAppLaunch()
{
    using namespace ProductRecordKeys;
    const QStringList ids = m_stores.records.bookShelfProductIDList().get();
    const QMap<QString, QVariantMap> records = m_stores.records.bookShelfProductsData().get();
    const QString stage1 = CustomLocalizedString("ID_PREPROCESSING_MESSAGE_STAGE1");
    // Flags are stored as text, and only the exact text kTrue counts as set.
    auto isTrue = [](const QVariantMap &record, const char *key) {
        return ProductRecords::text(record, key) == QLatin1String(ProductRecordValues::kTrue);
    };
    for (const QString &id : ids) {
        // An id without a record gives an empty one, which fails the downloaded test and is
        // skipped.
        const QVariantMap record = records.value(id);
        if (isTrue(record, kIsProductDownloaded) && !isTrue(record, kIsProductExtracted))
            showPreprocessingMessage(stage1, id, true);
    }
}
