/*
 * Builds the rows of the notification list and supplies their cover pictures. reload takes the
 * records, joins each to the shelf's tile pictures and product records by entity id, and then
 * starts decodeCovers. Decoded covers land in m_covers by path and are announced with dataChanged,
 * so rows first appear without them. The cache survives a reload, so a known path is not decoded
 * again.
 */
#include "ui/notifications/NotificationListModel.h"

#include "core/notifications/NotificationDataManager.h"
#include "core/util/Validity.h"
#include "platform/RunThenOnMain.h"
#include "ui/common/LibraryImages.h"

#include <QImage>

namespace {

const QString kFolderPicture = QStringLiteral(":folder");
constexpr QSize kCoverSize(48, 64);

QString validOrEmpty(const QVariant &value)
{
    const QString text = value.toString();
    return Validity::isStringValid(text) ? text : QString();
}

} // namespace

NotificationListModel::NotificationListModel(ShelfView shelf, QObject *parent)
    : QAbstractListModel(parent), m_shelf(shelf)
{
}

void NotificationListModel::reload()
{
    beginResetModel();
    m_rows.clear();
    const auto pictures = m_shelf.shownPictures();
    const auto products = m_shelf.productRecords();
    for (const NotificationRecord &record : NotificationDataManager::notificationList()) {
        Entry row;
        row.record = record;
        const QString id = record->strEntityID();
        // Only the tile-picture cache decides: a listed tile whose picture loaded.
        if (Validity::isStringValid(id) && pictures.contains(id)) {
            row.productRow = true;
            row.coverPath = pictures.value(id).value(QStringLiteral("gridImage")).toString();
            // A picture may exist without a product record; the map is then empty, and so are
            // title and author.
            const QVariantMap product = products.value(id);
            row.productTitle = validOrEmpty(product.value(QStringLiteral("title")));
            row.productAuthor = validOrEmpty(product.value(QStringLiteral("author")));
        }
        m_rows.append(row);
    }
    endResetModel();
    // Comes after the reset has ended, so that any dataChanged it leads to refers to rows the view
    // already knows.
    decodeCovers();
}

void NotificationListModel::decodeCovers()
{
    QStringList paths;
    for (const Entry &row : std::as_const(m_rows)) {
        // Rows that share a cover lead to one decode. A path already in the cache is skipped even
        // if its image is null, so an unreadable file is not tried at every reload.
        if (!row.coverPath.isEmpty() && !m_covers.contains(row.coverPath) && !paths.contains(row.coverPath))
            paths.append(row.coverPath);
    }
    if (paths.contains(kFolderPicture)) {
        // A bundle picture drawn by the library's own image cache (main queue only).
        m_covers.insert(kFolderPicture, LibraryImages::image(QStringLiteral("folder"), kCoverSize));
        // The marker is not a file path and must not reach the QImage loader below.
        paths.removeAll(kFolderPicture);
    }
    for (const QString &path : paths) {
        runThenOnMain(
            this,
            [path] {
                // Runs off the main thread, so it uses its own copy of the path and touches no
                // member. A 600 by 800 file is reduced to 48 by 64 here, which keeps the cache
                // small and painting cheap.
                QImage image(path);
                if (!image.isNull())
                    image = image.scaled(kCoverSize, Qt::KeepAspectRatio, Qt::SmoothTransformation);
                return image;
            },
            [this, path](const QImage &image) {
                m_covers.insert(path, image);
                // Looks the rows up by path, not by a remembered index, because a reload may have
                // replaced them during the decoding and several may share the cover.
                for (int i = 0; i < m_rows.size(); ++i) {
                    if (m_rows.at(i).coverPath == path)
                        Q_EMIT dataChanged(index(i), index(i));
                }
            });
    }
}

// The pointer leads into m_rows and holds only until the next reload. An index out of range, such
// as the -1 of an invalid QModelIndex, gives null.
const NotificationListModel::Entry *NotificationListModel::row(int index) const
{
    return index >= 0 && index < m_rows.size() ? &m_rows.at(index) : nullptr;
}

void NotificationListModel::recordChanged(int row)
{
    if (row >= 0 && row < m_rows.size())
        Q_EMIT dataChanged(index(row), index(row));
}

int NotificationListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant NotificationListModel::data(const QModelIndex &index, int role) const
{
    const Entry *entry = row(index.row());
    if (!entry || role != Qt::DisplayRole)
        return {};
    return entry->record->strNotificationTitle();
}
