#pragma once

#include <QLoggingCategory>

// The product database's logging category.
Q_DECLARE_LOGGING_CATEGORY(lcProductDb)
