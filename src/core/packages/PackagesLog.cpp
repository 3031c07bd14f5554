/*
 * Defines the logging category the package code shares, filterable as "dodizi.packages".
 */
#include "core/packages/PackagesLog.h"

Q_LOGGING_CATEGORY(lcPackages, "dodizi.packages")
