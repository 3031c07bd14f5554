/*
 * Holds the single definition behind the category that the header declares.
 */
#include "core/reader/ReaderSyncLog.h"

Q_LOGGING_CATEGORY(lcReaderSync, "dodizi.reader.sync")
