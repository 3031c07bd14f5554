/*
 * Looks up values in a product record and gives a new record its starting flags. A record may come
 * from a catalogue entry or a stored row, which name two of the keys differently, so the readers
 * of those keys share one lookup that tries both names. The id check guards the thumbnail file
 * names, and the link check picks the starting flags. No state is kept here; changes go into the
 * caller's record.
 */
#include "core/bookshelf/ProductRecord.h"

#include "core/util/ProductKind.h"
#include "core/util/ValueText.h"

#include <QDir>

namespace {

// The first name wins whenever its key is present, even with an empty value. With neither key the
// result is an invalid QVariant.
QVariant valueOf(const ProductRecord &record, const char *key, const char *storedKey)
{
    const QString name = QString::fromLatin1(key);
    return record.contains(name) ? record.value(name) : record.value(QString::fromLatin1(storedKey));
}

} // namespace

namespace ProductRecords {

bool isLinkType(const QVariant &productType)
{
    return isLinkKind(productKindOf(productType));
}

bool isAcceptableProductId(const QString &productId)
{
    // The product database keeps at most 19 digits.
    if (productId.isEmpty() || productId.size() > 19)
        return false;
    // QChar::isDigit would also accept digits of other scripts, so the range is compared directly.
    for (const QChar c : productId) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    }
    return true;
}

QString thumbnailPath(const QString &dataFolder, const QString &productId, const char *suffix)
{
    if (dataFolder.isEmpty() || !isAcceptableProductId(productId))
        return {};
    const QString folder = QDir::cleanPath(dataFolder);
    const QString path =
        QDir::cleanPath(folder + QLatin1Char('/') + productId + QLatin1String(suffix) + QStringLiteral(".png"));
    // The slash matters: without it "/data2/7.png" would pass as inside "/data".
    if (!path.startsWith(folder + QLatin1Char('/')))
        return {};
    return path;
}

void applyStartingState(ProductRecord &record)
{
    using namespace ProductRecordKeys;
    const bool link = isLinkType(record.value(QString::fromLatin1(kProductType)));
    const QString yes = QString::fromLatin1(ProductRecordValues::kTrue);
    const QString no = QString::fromLatin1(ProductRecordValues::kFalse);
    auto put = [&record](const char *key, const QString &value) { record.insert(QString::fromLatin1(key), value); };
    put(kIsThumbnailDownloaded, yes);
    // A link gets the combination that ProductState::tapAction opens; any other product gets
    // "false" and "false", which it starts.
    put(kIsProductDownloading, link ? yes : no);
    put(kIsProductDownloaded, link ? yes : no);
    put(kIsProductExtracted, link ? yes : no);
    put(kIsArchived, link ? no : yes);
    put(kProductProgess, QString::fromLatin1(ProductRecordValues::kNoProgress));
    put(kTotalSize, QString::fromLatin1(ProductRecordValues::kNull));
    for (const char *flag : {kIsDownloadCancelled, kIsSelectedForArchive, kIsSelectedForCollection})
        put(flag, no);
}

QString text(const ProductRecord &record, const char *key)
{
    return ValueText::textForm(record.value(QString::fromLatin1(key)));
}

QString isbn13(const ProductRecord &record)
{
    return ValueText::textForm(valueOf(record, ProductRecordKeys::kIsbn13, ProductRecordKeys::kStoredIsbn13));
}

bool isThumbnailDownloaded(const ProductRecord &record)
{
    return ValueText::truth(
        valueOf(record, ProductRecordKeys::kIsThumbnailDownloaded, ProductRecordKeys::kStoredIsThumbnailDownloaded));
}

} // namespace ProductRecords
