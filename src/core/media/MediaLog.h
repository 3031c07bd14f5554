#pragma once

#include <QLoggingCategory>

// The media area's logging category.
Q_DECLARE_LOGGING_CATEGORY(lcMedia)
