#pragma once

#include <QLoggingCategory>

// The application root's logging category.
Q_DECLARE_LOGGING_CATEGORY(lcApp)
