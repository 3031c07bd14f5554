#pragma once

#include "ui/shell/ViewController.h"

class QListWidget;

// The notifications popover.
// Stand-in until the notifications: it lists the titles of the in-memory
// notification list.
class NotificationViewController : public ViewController
{
    Q_OBJECT
public:
    explicit NotificationViewController(QWidget *parent = nullptr);

protected:
    void viewDidLoad() override;

private:
    QListWidget *m_list = nullptr;
};
