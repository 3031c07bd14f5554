/*
 * Defines the lcCapture category object that the header only declares.
 */
#include "core/capture/CaptureLog.h"

Q_LOGGING_CATEGORY(lcCapture, "dodizi.capture")
