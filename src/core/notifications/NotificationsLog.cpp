/*
 * Defines the logging category that the notification code writes to.
 */
#include "core/notifications/NotificationsLog.h"

Q_LOGGING_CATEGORY(lcNotifications, "dodizi.notifications")
