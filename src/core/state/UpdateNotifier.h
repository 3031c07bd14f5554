#pragma once

#include <QObject>

// Carries the one broadcast of the application, "UpdateNotificationCount":
// the unread-update counters changed. It carries no values; a listener reads
// the counters itself. Always emitted on the main thread.
class UpdateNotifier : public QObject
{
    Q_OBJECT
public:
    static UpdateNotifier *instance();

Q_SIGNALS:
    void updateNotificationCount();

private:
    UpdateNotifier() = default;
};
