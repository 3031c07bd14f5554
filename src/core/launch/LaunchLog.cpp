/*
 * Defines the lcLaunch category object that the launch code logs to.
 */
#include "core/launch/LaunchLog.h"

Q_LOGGING_CATEGORY(lcLaunch, "dodizi.launch")
