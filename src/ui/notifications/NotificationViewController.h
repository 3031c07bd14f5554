#pragma once

#include "core/state/ShelfView.h"
#include "ui/shell/ViewController.h"

class NotificationCellDelegate;
class NotificationListModel;
class QListView;
class QProgressBar;
class QPushButton;

// The notifications popover of the top bar: the list of the user's
// notifications (a QListView "notificationList" over a snapshot of the list,
// reset whenever the list is replaced) and the "Mark all read" button. A
// click on a row closes the popover, marks the notification read and opens
// what it points to: a product or folder through the library when the library
// is on top, the portal's homework or assessment view, or the alert of a
// withdrawn assignment.
class NotificationViewController : public ViewController
{
    Q_OBJECT
public:
    // shelf: what the rows show of the products (read only).
    explicit NotificationViewController(ShelfView shelf, QWidget *parent = nullptr);

    // The row's action; a row outside the list (-1 included) does nothing.
    void selectRow(int row);
    // The button's click: the loader, the list and the button disabled, every
    // notification marked read; behind the database queue the button and the
    // list refreshed, and 0.5 s later the loader off and the list enabled.
    void btnMarkAllAsClicked();
    // Enabled and opaque while something is unread, else disabled at 0.6.
    void configureBtnMarkAllAsRead();
    // The list taken afresh.
    void fillDataSource();

    QListView *listView() const { return m_list; }
    NotificationListModel *model() const { return m_model; }

    void viewWillAppear() override;

protected:
    void viewDidLoad() override;

private:
    ShelfView m_shelf;
    QListView *m_list = nullptr;
    NotificationListModel *m_model = nullptr;
    NotificationCellDelegate *m_delegate = nullptr;
    QPushButton *m_markAll = nullptr;
    QProgressBar *m_loader = nullptr;
};
