#pragma once

#include <QLoggingCategory>

// The services' logging category.
Q_DECLARE_LOGGING_CATEGORY(lcServices)
