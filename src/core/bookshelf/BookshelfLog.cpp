/*
 * Defines both logging categories; their names are what filter rules match.
 */
#include "core/bookshelf/BookshelfLog.h"

Q_LOGGING_CATEGORY(lcBookshelf, "dodizi.bookshelf")
Q_LOGGING_CATEGORY(lcDownload, "dodizi.download")
