#pragma once

#include <QLoggingCategory>

// The utilities' logging category.
Q_DECLARE_LOGGING_CATEGORY(lcUtil)
