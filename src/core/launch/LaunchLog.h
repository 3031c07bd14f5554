#pragma once

#include <QLoggingCategory>

// The opening of products.
Q_DECLARE_LOGGING_CATEGORY(lcLaunch)
