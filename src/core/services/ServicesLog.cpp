/*
 * Defines the logging category that the header declares for the services.
 */
#include "core/services/ServicesLog.h"

Q_LOGGING_CATEGORY(lcServices, "dodizi.services")
