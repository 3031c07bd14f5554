#pragma once

#include <QLoggingCategory>

// The reader database's logging category.
Q_DECLARE_LOGGING_CATEGORY(lcReaderDb)
