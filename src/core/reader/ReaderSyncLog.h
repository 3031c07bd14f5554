#pragma once

#include <QLoggingCategory>

// The reader data's exchanges with the server (push, pull, Corvel refresh)
// and the learning-record statement push.
Q_DECLARE_LOGGING_CATEGORY(lcReaderSync)
