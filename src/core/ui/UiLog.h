#pragma once

#include <QLoggingCategory>

// The logging category of the screens, shared by the widget layer.
Q_DECLARE_LOGGING_CATEGORY(lcUi)
