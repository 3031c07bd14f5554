#pragma once

#include <QHash>
#include <QStyledItemDelegate>

class NotificationListModel;
class NotificationVO;

// Paints both row kinds of the notification popover, laying each row out as
// it paints it: read rows white with light grey texts, unread rows light blue
// with a bold title; the category icon, the arrow (none for the actions
// "none" and "delete"), the product's cover, title and author on a product
// row, the date. Server texts are drawn as plain text. Row heights come from
// the measured message and details; they are kept per record, width and read
// state until the model is reset.
class NotificationCellDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    explicit NotificationCellDelegate(NotificationListModel *model, QObject *parent = nullptr);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

    // The fonts of the row's texts by read state.
    static QFont titleFont(bool read);
    static QFont textFont(bool read);
    static QFont dateFont(bool read);
    static QFont productFont(bool read, bool author);
    // The colours of the row by read state.
    static QColor background(bool read);
    static QColor textColour(bool read);
    // The title shown: the record's, else "ID_LABEL_UPDATE" in the system's language.
    static QString shownTitle(const NotificationVO &record);
    static QString shownDate(const NotificationVO &record);
    // The height of a text in the row's text font at the row's text width.
    static double measuredHeight(const QString &text, bool read, int rowWidth, int extraWidth);

private:
    NotificationListModel *m_model;
    mutable QHash<QString, int> m_heights;
};
