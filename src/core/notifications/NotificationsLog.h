#pragma once

#include <QLoggingCategory>

// The notifications' logging category.
Q_DECLARE_LOGGING_CATEGORY(lcNotifications)
