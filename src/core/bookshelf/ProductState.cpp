/*
 * Decides what a click on a product does and moves its record between download states. The state
 * lives only in the record's flag texts, so each transition must leave a combination that the
 * click decision recognises. Starting states come from ProductRecords::applyStartingState; the
 * functions here change the record passed in and store nothing themselves.
 */
#include "core/bookshelf/ProductState.h"

#include "core/util/ValueText.h"

namespace {

using namespace ProductRecordKeys;

QString key(const char *name)
{
    return QString::fromLatin1(name);
}

QString flag(const ProductRecord &record, const char *name)
{
    return ProductRecords::text(record, name);
}

bool sameIgnoringCase(const QString &text, const char *value)
{
    return text.compare(QLatin1String(value), Qt::CaseInsensitive) == 0;
}

} // namespace

namespace ProductState {

// A finished package still waiting to be unpacked ("true", "true", extracted "false") matches no
// case and gives None, so a click neither opens nor cancels it.
TapAction tapAction(const ProductRecord &record)
{
    using namespace ProductRecordValues;
    const QString downloading = flag(record, kIsProductDownloading);
    const QString downloaded = flag(record, kIsProductDownloaded);
    if (downloading == QLatin1String(kFalse) && downloaded == QLatin1String(kFalse))
        return TapAction::Start;
    if (downloading == QLatin1String(kTrue) && downloaded == QLatin1String(kTrue) &&
        sameIgnoringCase(flag(record, kIsProductExtracted), kTrue) &&
        sameIgnoringCase(flag(record, kIsArchived), kFalse))
        return TapAction::Open;
    if (downloading == QLatin1String(kTrue) && downloaded == QLatin1String(kFalse))
        return TapAction::Cancel;
    return TapAction::None;
}

bool isSingleFilePackage(const ProductRecord &record)
{
    // The key is tested first because an absent one reads as "(null)", which is not empty.
    return record.contains(key(kFolder)) && !ValueText::textForm(record.value(key(kFolder))).isEmpty();
}

// A missing isProductExtracted reads as "(null)" and so counts as not unpacked.
bool isDownloadedButNotUnpacked(const ProductRecord &record)
{
    return ValueText::truth(record.value(key(kIsProductDownloaded))) &&
           !sameIgnoringCase(flag(record, kIsProductExtracted), ProductRecordValues::kTrue);
}

// Leaves isProductDownloaded alone: the next click starts a download only if that flag is already
// "false", as it is during a transfer.
void markCancelled(ProductRecord &record)
{
    record.insert(key(kIsProductDownloading), key(ProductRecordValues::kFalse));
    record.insert(key(kIsDownloadCancelled), key(ProductRecordValues::kTrue));
}

void markDownloaded(ProductRecord &record)
{
    using namespace ProductRecordValues;
    // Stays "true" after the transfer because tapAction opens a product only when both flags are
    // "true".
    record.insert(key(kIsProductDownloading), key(kTrue));
    record.insert(key(kIsProductDownloaded), key(kTrue));
    record.insert(key(kIsDownloadCancelled), key(kFalse));
    record.insert(key(kProductProgess), key(kComplete));
    // With nothing to unpack, the package becomes ready at once. Others keep both flags until
    // unpacking is recorded elsewhere.
    if (isSingleFilePackage(record)) {
        record.insert(key(kIsArchived), key(kFalse));
        record.insert(key(kIsProductExtracted), key(kTrue));
    }
    // A missing content version removes the one on disk.
    if (record.contains(key(kContentVersion)))
        record.insert(key(kNewContentVersion), record.value(key(kContentVersion)));
    else
        record.remove(key(kNewContentVersion));
}

void markArchived(ProductRecord &record)
{
    using namespace ProductRecordValues;
    record.insert(key(kIsProductDownloading), key(kFalse));
    record.insert(key(kIsProductDownloaded), key(kFalse));
    record.insert(key(kIsArchived), key(kTrue));
    record.insert(key(kProductProgess), key(kNoProgress));
    record.insert(key(kTotalSize), key(kNull));
    record.insert(key(kIsSelectedForArchive), key(kFalse));
    record.insert(key(kIsSelectedForCollection), key(kFalse));
    record.insert(key(kIsProductExtracted), key(kFalse));
    // A single-file package's versions describe the file it will fetch again.
    if (!isSingleFilePackage(record)) {
        // Emptied, not removed: the key still exists, so a later markDownloaded would copy the
        // empty text unless a new version was set before.
        record.insert(key(kContentVersion), QString());
        record.insert(key(kNewContentVersion), QString());
        record.insert(key(kForceUpdate), QString());
    }
}

} // namespace ProductState
