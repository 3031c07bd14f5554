/*
 * Defines the logging category "dodizi.readerdb", shared by the reader database code.
 */
#include "core/readerdb/ReaderDbLog.h"

Q_LOGGING_CATEGORY(lcReaderDb, "dodizi.readerdb")
