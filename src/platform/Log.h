#pragma once

#include <QLoggingCategory>

// The platform's logging categories. Each area declares its own in a header of
// its own (core/services/ServicesLog.h …). Switch them at run time with
// QT_LOGGING_RULES, for example QT_LOGGING_RULES="dodizi.services.debug=true".
Q_DECLARE_LOGGING_CATEGORY(lcPlatform)
Q_DECLARE_LOGGING_CATEGORY(lcHttp)

// Removes the values of secret query parameters (token, password, code …)
// from a URL text before it is logged.
QString redactedUrl(const QString &url);
