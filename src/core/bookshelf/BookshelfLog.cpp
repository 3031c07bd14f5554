#include "core/bookshelf/BookshelfLog.h"

Q_LOGGING_CATEGORY(lcBookshelf, "dodizi.bookshelf")
Q_LOGGING_CATEGORY(lcDownload, "dodizi.download")
Q_LOGGING_CATEGORY(lcLaunch, "dodizi.launch")
