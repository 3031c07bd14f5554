#pragma once

#include <QString>
#include <QVariant>
#include <QVariantMap>

// One product of the signed-in user's shelf: its catalogue details and its
// local state, keyed by the names below. Values are texts, except that a
// record made from a catalogue entry keeps the entry's own values (numbers,
// lists) under the keys the builder does not rewrite. Flags are "true" and
// "false". Every key with a column is also stored in the product's Products row.
using ProductRecord = QVariantMap;

namespace ProductRecordKeys {
// Catalogue keys.
inline constexpr char kProductId[] = "productId";
inline constexpr char kProductType[] = "productType";
inline constexpr char kTitle[] = "title";
inline constexpr char kIsbn13[] = "isbn13";
inline constexpr char kAuthor[] = "author";
inline constexpr char kRenderMetadata[] = "renderMetadata";
inline constexpr char kReadingLevel[] = "readingLevel";
inline constexpr char kDownloadPath[] = "downloadPath";
inline constexpr char kTotalContent[] = "totalContent";
inline constexpr char kProductOrder[] = "productOrder";
inline constexpr char kContentVersion[] = "ContentVersion";
inline constexpr char kForceUpdate[] = "ForceUpdate";
inline constexpr char kDescription[] = "description";
inline constexpr char kKeywords[] = "keywords";
inline constexpr char kReaderThemeId[] = "readerThemeId";
inline constexpr char kReaderThemeVersion[] = "readerThemeVersion";
inline constexpr char kThumbnailVersion[] = "thumbnailVersion";
inline constexpr char kLaunchToolId[] = "launchToolId";
inline constexpr char kLaunchToolType[] = "launchToolType";
inline constexpr char kIsAvlToTeachers[] = "isAvlToTeachers";
inline constexpr char kFolder[] = "folder";
inline constexpr char kParent[] = "parent";

// State keys.
inline constexpr char kGridThumbnailPath[] = "gridThumbnailPath";
inline constexpr char kListThumbnailPath[] = "listThumbnailPath";
inline constexpr char kIsThumbnailDownloaded[] = "isThumbnailDownloaded";
inline constexpr char kIsProductDownloaded[] = "isProductDownloaded";
inline constexpr char kProductProgess[] = "productProgess"; // spelled so
inline constexpr char kTotalSize[] = "totalSize";
inline constexpr char kIsArchived[] = "isArchived";
inline constexpr char kIsProductExtracted[] = "isProductExtracted";
inline constexpr char kNewContentVersion[] = "NewContentVersion";
inline constexpr char kModifiedDate[] = "ModifiedDate";
inline constexpr char kReadingLevelAsDigit[] = "ReadingLevelAsDigit";
inline constexpr char kIsProductDownloading[] = "isProductDownloading";       // memory only
inline constexpr char kIsDownloadCancelled[] = "isDownloadCancelled";         // memory only
inline constexpr char kIsSelectedForArchive[] = "isSelectedForArchive";       // memory only
inline constexpr char kIsSelectedForCollection[] = "isSelectedForCollection"; // memory only

// The names a record made from a stored row uses instead of isbn13 and
// isThumbnailDownloaded.
inline constexpr char kStoredIsbn13[] = "ISBN13";
inline constexpr char kStoredIsThumbnailDownloaded[] = "isBookThumbnailDownload";

// Keys of a catalogue entry that differ from the record's, or that the
// record keeps as received.
inline constexpr char kEntryContentVersion[] = "contentVersion";
inline constexpr char kEntryForceUpdate[] = "forceUpdate";
inline constexpr char kEntryListTagName[] = "listTagName";
inline constexpr char kEntryFilterList[] = "filterList";
inline constexpr char kEntryGridImage[] = "thumnailImage"; // spelled so
inline constexpr char kEntryListImage[] = "cartImage";
inline constexpr char kEntryParentId[] = "parentId";
// Never put into a record.
inline constexpr char kEntryAssignmentModifiedDate[] = "assignmentModifiedDate";
} // namespace ProductRecordKeys

namespace ProductRecordValues {
inline constexpr char kTrue[] = "true";
inline constexpr char kFalse[] = "false";
// A size not yet known; a content version or forced-update flag not given.
inline constexpr char kNull[] = "null";
inline constexpr char kNoProgress[] = "-1";
inline constexpr char kComplete[] = "1.0";
} // namespace ProductRecordValues

namespace ProductRecords {

// "EXT_RESOURCE", "External Resources", "link" or "LTI_TOOL" in any letter
// case: content never downloaded, ready from the start.
bool isLinkType(const QVariant &productType);
// A product id as this system takes it from a server: 1 to 19 decimal digits
// (the product database's limit), nothing else (ids become file names and
// query values).
bool isAcceptableProductId(const QString &productId);
// "<data folder>/<id><suffix>.png" (suffix "_GRID_THUMBNAIL" or
// "_LIST_THUMBNAIL"); empty unless the id is acceptable, the folder is set
// and the path stays inside it.
QString thumbnailPath(const QString &dataFolder, const QString &productId, const char *suffix);
// Sets the state a record made from a catalogue entry starts in, from its
// productType: a link type is downloaded, unpacked and not archived; any
// other product is not on this computer. No progress, size unknown,
// thumbnails counted as fetched.
void applyStartingState(ProductRecord &record);

// The value under the key as text (see ValueText::textForm); "(null)" when absent.
QString text(const ProductRecord &record, const char *key);
// Readers of keys a stored row names differently.
QString isbn13(const ProductRecord &record);
bool isThumbnailDownloaded(const ProductRecord &record);

} // namespace ProductRecords
