#pragma once

#include <QLoggingCategory>

// The bookshelf's logging categories: the shelf, its downloads and its product launches.
Q_DECLARE_LOGGING_CATEGORY(lcBookshelf)
Q_DECLARE_LOGGING_CATEGORY(lcDownload)
Q_DECLARE_LOGGING_CATEGORY(lcLaunch)
