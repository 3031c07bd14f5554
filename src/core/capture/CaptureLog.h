#pragma once

#include <QLoggingCategory>

// The capture area's logging category.
Q_DECLARE_LOGGING_CATEGORY(lcCapture)
