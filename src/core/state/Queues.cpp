/*
 * Gives the six serial queues their names and reaches them through AppState. Members are built in
 * the order the class declares them, which the initialisers follow.
 */
#include "core/state/Queues.h"

#include "core/state/AppState.h"

Queues &Queues::shared()
{
    return AppState::shared().queues();
}

Queues::Queues()
    : m_operations(QStringLiteral("com.Rivette.OperationQueue")),
      m_database(QStringLiteral("com.Rivette.DatabaseQueue")),
      m_autoUnzip(QStringLiteral("com.Rivette.AutoUnzipQueue")),
      m_readerDatabase(QStringLiteral("com.Rivette.ReaderDataBaseQueue")),
      m_readerConfiguration(QStringLiteral("com.Rivette.ReaderConfigQueue")),
      m_statements(QStringLiteral("com.Rivette.StatementQueue"))
{
}
