#pragma once

#include <QLoggingCategory>

// The reader bridge's logging category (page commands and page replies).
Q_DECLARE_LOGGING_CATEGORY(lcReaderBridge)
