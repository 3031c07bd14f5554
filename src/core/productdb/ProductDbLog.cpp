/*
 * Defines the logging category that the product database code reports to.
 */
#include "core/productdb/ProductDbLog.h"

Q_LOGGING_CATEGORY(lcProductDb, "dodizi.productdb")
