/*
 * Turns a catalogue entry, a map of loosely typed values, into the text columns of a product
 * record. boundedEntry works on the whole entry and returns a capped copy, while the two put
 * functions pick out single values through text or validOr and insert them into a record the
 * caller owns. No state is kept between calls, and the entry itself is never changed.
 */
#include "core/bookshelf/CatalogueEntryFields.h"

#include "core/bookshelf/BookshelfLog.h"
#include "core/bookshelf/BookshelfRecords.h"
#include "core/bookshelf/ProductRecord.h"
#include "core/util/NumberText.h"
#include "core/util/Validity.h"
#include "core/util/ValueText.h"

namespace CatalogueEntryFields {

using namespace ProductRecordKeys;
using namespace ProductRecordValues;

namespace {
QString key(const char *name)
{
    return QString::fromLatin1(name);
}
} // namespace

QVariantMap boundedEntry(const QVariantMap &entry, const QString &productId)
{
    QVariantMap bounded = entry;
    // An absent key and a stored null both end as the empty text, because value() gives an invalid
    // variant for a key the map lacks.
    const QVariant title = bounded.value(key(kTitle));
    if (!title.isValid() || title.isNull())
        bounded.insert(key(kTitle), QString());
    qsizetype cut = 0;
    qsizetype longest = 0;
    for (auto it = bounded.begin(); it != bounded.end(); ++it) {
        // Only values held directly as text are measured. Numbers, lists and nested maps pass
        // through as they are, whatever texts they hold inside.
        if (it.value().typeId() != QMetaType::QString)
            continue;
        const QString value = it.value().toString();
        // The limit itself is allowed: a text of 65536 characters stays whole, one of 65537 loses
        // its last.
        if (value.size() <= kMaxStoredTextLength)
            continue;
        longest = qMax(longest, value.size());
        ++cut;
        // Assigning through the iterator replaces the value and leaves the keys alone, so the loop
        // can go on over the same map.
        it.value() = value.left(kMaxStoredTextLength);
    }
    if (cut > 0)
        qCWarning(lcBookshelf).nospace() << "Catalogue entry of product " << productId << ": " << cut
                                         << " text(s) cut to " << kMaxStoredTextLength
                                         << " characters, the longest had " << longest;
    return bounded;
}

QString text(const QVariantMap &entry, const char *name)
{
    return ValueText::textForm(entry.value(key(name)));
}

QString validOr(const QVariantMap &entry, const char *name, const QString &fallback)
{
    const QVariant value = entry.value(key(name));
    return ValueText::isValidText(value) ? ValueText::textForm(value) : fallback;
}

void putFolderParentAndDownloadPath(QVariantMap &record, const QVariantMap &entry, const QString &productId)
{
    auto put = [&record](const char *name, const QString &value) { record.insert(key(name), value); };
    // The presence of the key decides here, not its value: an entry whose folder value is false is
    // stored as "false" and still has its parent read.
    if (entry.contains(key(kFolder))) {
        put(kFolder, key(ValueText::truth(entry.value(key(kFolder))) ? kTrue : kFalse));
        const QVariant parent = entry.value(key(kParent));
        // A parent that is not a map writes nothing, so the record keeps whatever it held under
        // that key. A map without the id gives "0".
        if (parent.typeId() == QMetaType::QVariantMap) {
            const QVariant parentId = parent.toMap().value(key(kEntryParentId));
            const qint64 id = parentId.isValid() ? leadingInteger(ValueText::textForm(parentId)) : 0;
            put(kParent, QString::number(id));
        }
    } else {
        put(kParent, QString());
        put(kFolder, QString());
    }
    put(kDownloadPath, text(entry, kDownloadPath) + BookshelfRecords::prepareDownloadURLForProduct(productId));
}

void putDescriptiveColumns(QVariantMap &record, const QVariantMap &entry)
{
    auto put = [&record](const char *name, const QString &value) { record.insert(key(name), value); };
    put(kDescription, validOr(entry, kDescription, QString()));
    QString tags = text(entry, kEntryListTagName);
    // Spaces go from inside a tag as well as around it: "(Social Studies, Art)" becomes
    // "SocialStudies,Art". The commas stay and part the keywords.
    for (const QString &drop : {QStringLiteral("("), QStringLiteral(")"), QStringLiteral("\n"), QStringLiteral(" ")})
        tags.remove(drop);
    put(kKeywords, Validity::isStringValid(tags) ? tags : QString());

    put(kContentVersion, validOr(entry, kEntryContentVersion, key(kNull)));
    put(kForceUpdate, validOr(entry, kEntryForceUpdate, key(kNull)));
    put(kReaderThemeId, validOr(entry, kReaderThemeId, QString()));
    put(kReaderThemeVersion, validOr(entry, kReaderThemeVersion, QString()));
    put(kThumbnailVersion, validOr(entry, kThumbnailVersion, QString()));
    put(kLaunchToolId, validOr(entry, kLaunchToolId, QString()));
    put(kLaunchToolType, validOr(entry, kLaunchToolType, QString()));
    const bool hasFolder = entry.contains(key(kFolder));
    // The folder key alone gives "2", even when its value is false, and the entry's own
    // availability is then not read. LibraryTiles::configure skips the preprocessing overlay for a
    // record that holds 2.
    put(kIsAvlToTeachers, hasFolder ? QStringLiteral("2") : validOr(entry, kIsAvlToTeachers, QString()));
    put(kReadingLevel, validOr(entry, kReadingLevel, QString()));
}

} // namespace CatalogueEntryFields
