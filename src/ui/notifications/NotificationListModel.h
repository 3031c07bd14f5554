#pragma once

#include "core/productdb/NotificationVO.h"
#include "core/state/ShelfView.h"

#include <QAbstractListModel>
#include <QHash>
#include <QImage>

// The popover's rows: a snapshot of the notification list taken when it is
// shown (and again whenever the list is replaced), with each row's kind
// decided then. A product row needs a valid entity id with an entry in the
// bookshelf's tile pictures; its cover is decoded off the GUI thread.
class NotificationListModel : public QAbstractListModel
{
    Q_OBJECT
public:
    struct Entry
    {
        NotificationRecord record;
        bool productRow = false;
        QString coverPath; // a file, or ":folder" for the folder picture
        QString productTitle;
        QString productAuthor;
    };

    // shelf: the records and tile pictures the rows are decided by (read only).
    explicit NotificationListModel(ShelfView shelf, QObject *parent = nullptr);

    // Takes the list afresh (a model reset).
    void reload();
    const Entry *row(int index) const;
    // The decoded cover of a product row; null until it has been decoded.
    QImage cover(const QString &path) const { return m_covers.value(path); }
    // The row's record changed (its read flag).
    void recordChanged(int index);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;

private:
    void decodeCovers();

    ShelfView m_shelf;
    QList<Entry> m_rows;
    QHash<QString, QImage> m_covers;
};
