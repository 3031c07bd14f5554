/*
 * Defines the logging category that page replies and last-page failures use.
 */
#include "core/reader/ReaderBridgeLog.h"

Q_LOGGING_CATEGORY(lcReaderBridge, "dodizi.reader.bridge")
