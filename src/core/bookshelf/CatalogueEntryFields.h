#pragma once

#include <QString>
#include <QVariantMap>

// What the record builder and the catalogue update read of a catalogue entry
// in the same way (bookshelf area only).
namespace CatalogueEntryFields {

// The longest text a stored catalogue value keeps, in characters: far above
// any real title or description.
inline constexpr qsizetype kMaxStoredTextLength = 64 * 1024;

// The entry as it is stored: a null or missing title is the empty text, and a
// text longer than kMaxStoredTextLength is cut there (logged by product id and
// sizes only).
QVariantMap boundedEntry(const QVariantMap &entry, const QString &productId);
// The entry's value under the key as text (ValueText's text form).
QString text(const QVariantMap &entry, const char *name);
// The value as text when it is valid text, else the fallback.
QString validOr(const QVariantMap &entry, const char *name, const QString &fallback);
// "folder" as "true"/"false" and "parent" as the parent's numeric id when the
// entry says whether it is a folder, else both empty; "downloadPath" with the
// download query of the product appended.
void putFolderParentAndDownloadPath(QVariantMap &record, const QVariantMap &entry, const QString &productId);
// The descriptive columns: description, keywords (the tags without brackets,
// line ends and spaces), content version and forced update ("null" when not
// valid), reader theme, thumbnail version, launch tool, teacher availability
// ("2" for an entry that says whether it is a folder) and reading level.
void putDescriptiveColumns(QVariantMap &record, const QVariantMap &entry);

} // namespace CatalogueEntryFields
