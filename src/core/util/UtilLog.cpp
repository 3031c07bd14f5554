#include "core/util/UtilLog.h"

Q_LOGGING_CATEGORY(lcUtil, "dodizi.util")
