/*
 * Feeds the library and folder grids from two parallel lists, the product ids and their picture
 * sources, and keeps a tile state per row. States are worked out when a view first asks for them
 * and stay in m_states until a reset, a trim or a row reload drops them; pictures come from a
 * cache shared beyond this model and are announced when they arrive. Methods that alter a tile
 * store the new state before they emit dataChanged, so views read the new values.
 */
#include "ui/bookshelf/LibraryGridModel.h"

#include "core/bookshelf/ProductRecord.h"
#include "core/services/TenantSettingsManager.h"
#include "ui/bookshelf/TilePictureCache.h"
#include "ui/common/LibraryImages.h"

using LibraryTiles::TileState;

LibraryGridModel::LibraryGridModel(LibraryTiles::Grid grid, ShelfView shelf, QObject *parent)
    : QAbstractListModel(parent), m_grid(grid), m_shelf(shelf)
{
}

QSize LibraryGridModel::coverSize()
{
    return {120, 160};
}

int LibraryGridModel::rowCount(const QModelIndex &parent) const
{
    // Rows are counted by pictures while ids are read with at(), so setProducts() needs two lists
    // of equal length, with the same row meaning the same product.
    return parent.isValid() ? 0 : int(m_pictures.size());
}

QHash<int, QByteArray> LibraryGridModel::roleNames() const
{
    QHash<int, QByteArray> names = QAbstractListModel::roleNames();
    names.insert(ProductIdRole, "productId");
    names.insert(TileStateRole, "tileState");
    names.insert(ActionStateRole, "tileActionState");
    names.insert(PictureRole, "picture");
    return names;
}

// Returns a copy of the row's state, building and storing it on the first request. A later change
// to the record or messages is not seen until that entry is dropped or refreshed.
TileState LibraryGridModel::tileState(int row) const
{
    auto it = m_states.constFind(row);
    if (it != m_states.cend())
        return *it;
    const QString id = m_ids.value(row);
    LibraryTiles::Context context;
    context.grid = m_grid;
    const ProductRecord record = m_shelf.productRecord(id);
    // Compared as text, which matches both the string "true" and a boolean true, since QVariant
    // turns the latter into "true".
    if (record.value(QString::fromLatin1(ProductRecordKeys::kFolder)).toString() == QLatin1String("true"))
        context.myResourcesVisible = TenantSettingsManager::isFeatureAvailable(FeatureIds::kMyResourcesVisibility);
    context.readerThemesDownloading = m_shelf.readerThemesDownloading();
    const auto messages = m_shelf.preprocessingMessages();
    if (messages.contains(id))
        context.preprocessingEntry = messages.value(id);
    TileState state = LibraryTiles::configure(id, record, context);
    m_states.insert(row, state);
    return state;
}

// Never waits for a file: until the picture is in the cache the placeholder is returned, and a
// PictureRole change follows later.
QImage LibraryGridModel::pictureOf(int row) const
{
    const PictureSource &source = m_pictures.at(row);
    const QSize cover = coverSize();
    switch (source.kind) {
    case PictureSource::Kind::Folder:
        return LibraryImages::image(QStringLiteral("folder"), cover);
    case PictureSource::Kind::Placeholder:
        return LibraryImages::image(QStringLiteral("placeholder"), cover);
    case PictureSource::Kind::File:
        break;
    }
    const QString id = m_ids.at(row);
    TilePictureCache &cache = TilePictureCache::shared();
    QImage picture = cache.picture(id);
    if (!picture.isNull())
        return picture;
    // An id whose picture failed keeps the placeholder; without this test each repaint would
    // request it again.
    if (!cache.hasFailed(id)) {
        // The callback emits a signal, which a const model cannot do. It looks the row up by id
        // because the list may have changed meanwhile: a product requested at row 4 and now at row
        // 1 updates row 1, and one that is gone gives -1 and updates nothing.
        auto *self = const_cast<LibraryGridModel *>(this);
        cache.request(id, source.path, cover, self, [self](const QString &productId) {
            const int r = self->rowOfProduct(productId);
            if (r >= 0)
                Q_EMIT self->dataChanged(self->index(r), self->index(r), {PictureRole});
        });
    }
    return LibraryImages::image(QStringLiteral("placeholder"), cover);
}

QVariant LibraryGridModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_pictures.size())
        return {};
    const int row = index.row();
    switch (role) {
    case ProductIdRole:
        return m_ids.at(row);
    case Qt::DisplayRole:
        return tileState(row).title;
    case Qt::ToolTipRole:
        // The whole title, which the tile may cut.
        return tileState(row).title;
    case TileStateRole:
        return QVariant::fromValue(tileState(row));
    case ActionStateRole:
        return tileState(row).actionState;
    case Qt::AccessibleTextRole: {
        const TileState state = tileState(row);
        if (state.isFolder)
            return state.title;
        return QStringLiteral("%1, %2").arg(state.title, state.actionState);
    }
    case PictureRole:
        return pictureOf(row);
    default:
        return {};
    }
}

void LibraryGridModel::setProducts(const QStringList &productIds, const QList<PictureSource> &pictures)
{
    beginResetModel();
    m_ids = productIds;
    m_pictures = pictures;
    // States are keyed by row, so they would describe the wrong products under a new list.
    m_states.clear();
    // Filling from the last row up lets lower rows overwrite: for the ids A, B, A the loop writes
    // A as 2, B as 1, then A as 0.
    m_rowOfId.clear();
    m_rowOfId.reserve(m_ids.size());
    // The first row of an id listed twice is its row.
    for (int row = int(m_ids.size()) - 1; row >= 0; --row)
        m_rowOfId.insert(m_ids.at(row), row);
    endResetModel();
}

// Keeps the ids and pictures but forgets every tile state, so each is rebuilt from the shelf when
// next asked for.
void LibraryGridModel::reload()
{
    beginResetModel();
    m_states.clear();
    endResetModel();
}

int LibraryGridModel::rowOfProduct(const QString &productId) const
{
    return m_rowOfId.value(productId, -1);
}

// Trims the stored states to first..last, both included: with 10 and 20, row 9 is dropped and row
// 10 stays. No signal is needed, as a dropped state is rebuilt on demand, but whatever
// changeTile() had put into it is lost.
void LibraryGridModel::keepStatesOfRows(int first, int last)
{
    m_states.removeIf([first, last](const auto &entry) { return entry.key() < first || entry.key() > last; });
}

void LibraryGridModel::refreshPreprocessingOverlay(const QString &productId)
{
    const int row = rowOfProduct(productId);
    // A row without a stored state needs no refresh, since tileState() will read the current
    // messages when it builds one. The check also keeps operator[] below from inserting an empty
    // state.
    if (row < 0 || !m_states.contains(row))
        return;
    const ProductRecord record = m_shelf.productRecord(productId);
    const auto messages = m_shelf.preprocessingMessages();
    std::optional<QVariantMap> entry;
    if (messages.contains(productId))
        entry = messages.value(productId);
    TileState &state = m_states[row];
    if (state.isFolder)
        return;
    LibraryTiles::refreshPreprocessingOverlay(state, record, entry, m_shelf.readerThemesDownloading());
    Q_EMIT dataChanged(index(row), index(row), {TileStateRole, ActionStateRole, Qt::AccessibleTextRole});
}

// Applies change to a copy and stores it afterwards, so the callback may query the model without
// holding a reference into m_states. Folders and rows out of range are left alone.
void LibraryGridModel::changeTile(int row, const std::function<void(TileState &)> &change)
{
    if (row < 0 || row >= m_ids.size())
        return;
    TileState state = tileState(row);
    if (state.isFolder)
        return;
    change(state);
    m_states.insert(row, state);
    Q_EMIT dataChanged(index(row), index(row), {TileStateRole, ActionStateRole, Qt::AccessibleTextRole});
}

void LibraryGridModel::reloadRows(const QList<int> &rows)
{
    for (const int row : rows) {
        if (row < 0 || row >= m_ids.size())
            continue;
        // Dropped before the signal, so a view that answers at once gets a rebuilt state. The
        // signal names no roles, which means all of them.
        m_states.remove(row);
        Q_EMIT dataChanged(index(row), index(row));
    }
}
