/*
 * Reads and writes one property list of nested maps. Each call loads the whole file, and keep
 * writes all of it back with one entry changed, so two overlapping calls of keep could lose an
 * entry; calls belong on the one reader database queue.
 */
#include "core/reader/ReaderLastPages.h"

#include "core/reader/ReaderBridgeLog.h"
#include "core/state/DataFolders.h"
#include "platform/PropertyList.h"

#include <QVariantMap>

namespace {

QString filePath()
{
    const QString data = DataFolders::shared().dataDownloadPath();
    return data.isEmpty() ? QString() : QString(data + QLatin1Char('/') + QLatin1String(ReaderLastPages::kFileName));
}

// A damaged file is kept aside by the read and counts as empty: the next keep replaces it.
QVariantMap readAll(const QString &path)
{
    return PropertyList::readSettingsDictionary(path).valueOr(QVariantMap());
}

} // namespace

std::optional<int> ReaderLastPages::page(const QString &userName, const QString &bookId)
{
    const QString path = filePath();
    if (path.isEmpty() || userName.isEmpty() || bookId.isEmpty())
        return std::nullopt;
    bool ok = false;
    // A missing user or book gives an invalid QVariant, whose toInt sets ok to false, so an absent
    // entry and a text that is no number both end as none.
    const int kept = readAll(path).value(userName).toMap().value(bookId).toInt(&ok);
    if (!ok || kept < 1 || kept > kMaxPage)
        return std::nullopt;
    return kept;
}

bool ReaderLastPages::keep(const QString &userName, const QString &bookId, int page)
{
    const QString path = filePath();
    if (path.isEmpty() || userName.isEmpty() || bookId.isEmpty() || page < 1 || page > kMaxPage)
        return false;
    QVariantMap all = readAll(path);
    // toMap returns a copy, so the changed books must go back into the outer map before the write.
    QVariantMap books = all.value(userName).toMap();
    books.insert(bookId, page);
    all.insert(userName, books);
    if (const Status written = PropertyList::writeFile(path, all); !written) {
        qCWarning(lcReaderBridge).noquote() << "Last page not kept:" << written.message();
        return false;
    }
    return true;
}
