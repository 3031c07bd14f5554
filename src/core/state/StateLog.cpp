/*
 * Defines the logging category that filter rules address as "dodizi.settings".
 */
#include "core/state/StateLog.h"

Q_LOGGING_CATEGORY(lcSettings, "dodizi.settings")
