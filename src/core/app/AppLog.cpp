/*
 * Defines the category that start-up, activation and database upgrades log under.
 */
#include "core/app/AppLog.h"

Q_LOGGING_CATEGORY(lcApp, "dodizi.app")
