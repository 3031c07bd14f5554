#pragma once

#include "core/bookshelf/LibraryTiles.h"
#include "core/state/ShelfView.h"
#include "ui/bookshelf/ShelfPopulation.h"

#include <QAbstractListModel>
#include <QHash>
#include <QImage>
#include <QSize>
#include <QStringList>

#include <functional>

// The grid data of a library screen: `arrProductList` (product ids in display
// order) and `arrGridViewData` (each id's picture source), replaced together
// by each population. A row's tile state is worked out from the product's
// record when the row comes into view or after a reload, changed in place by
// the overlay operations while it is in view, and dropped when it leaves.
class LibraryGridModel : public QAbstractListModel
{
    Q_OBJECT
public:
    enum Role {
        ProductIdRole = Qt::UserRole + 1,
        TileStateRole,   // LibraryTiles::TileState
        ActionStateRole, // the TileActionState word
        PictureRole,     // QImage, the placeholder while not decoded
    };

    // The records and preprocessing messages, and the themes under download,
    // that a row's tile state is worked out from.
    LibraryGridModel(LibraryTiles::Grid grid, ShelfView shelf, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    const QStringList &arrProductList() const { return m_ids; }
    const QList<PictureSource> &arrGridViewData() const { return m_pictures; }
    // One full replacement (a model reset).
    void setProducts(const QStringList &productIds, const QList<PictureSource> &pictures);
    // Every row configured afresh from the records.
    void reload();
    int rowOfProduct(const QString &productId) const;
    LibraryTiles::TileState tileState(int row) const;
    // Keeps the configured states of these rows only (those in view).
    void keepStatesOfRows(int first, int last);
    bool hasConfiguredState(int row) const { return m_states.contains(row); }
    // Changes the row's tile state in place and repaints that row alone (no
    // reset, no relayout). Folder rows are left as they are.
    void changeTile(int row, const std::function<void(LibraryTiles::TileState &)> &change);
    // These rows configured afresh from their records, one repaint each.
    void reloadRows(const QList<int> &rows);
    // The library grid's overlay refresh of one product's row, when in view.
    void refreshPreprocessingOverlay(const QString &productId);

    // The size the pictures are decoded to.
    static QSize coverSize();

private:
    LibraryTiles::Grid m_grid;
    ShelfView m_shelf;
    QStringList m_ids;
    QList<PictureSource> m_pictures;
    QHash<QString, int> m_rowOfId;
    mutable QHash<int, LibraryTiles::TileState> m_states;

    QImage pictureOf(int row) const;
};
