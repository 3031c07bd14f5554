/*
 * Defines the category the header declares; logging filter rules address it as dodizi.ui.
 */
#include "core/ui/UiLog.h"

Q_LOGGING_CATEGORY(lcUi, "dodizi.ui")
