#pragma once

#include <QLoggingCategory>

// The logging category of the settings files and data folders.
Q_DECLARE_LOGGING_CATEGORY(lcSettings)
