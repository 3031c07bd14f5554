#pragma once

#include <QLoggingCategory>

// The bookshelf's logging categories: the shelf and its downloads.
Q_DECLARE_LOGGING_CATEGORY(lcBookshelf)
Q_DECLARE_LOGGING_CATEGORY(lcDownload)
