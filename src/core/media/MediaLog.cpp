/*
 * Defines the logging category that filter rules address as "dodizi.media".
 */
#include "core/media/MediaLog.h"

Q_LOGGING_CATEGORY(lcMedia, "dodizi.media")
