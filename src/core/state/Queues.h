#pragma once

#include "platform/SerialQueue.h"

#include <array>

// The serial queues of the application, each one worker thread with a
// FIFO. Started together when the shared state is made, stopped together when
// it goes (after every holder that queues work on them).
class Queues
{
public:
    // The queues of the current shared state (see AppState).
    static Queues &shared();

    Queues();

    // Service chains, settings saves, package installs.
    SerialQueue &operationsQueue() { return m_operations; }
    SerialQueue &databaseQueue() { return m_database; }
    SerialQueue &autoUnzipQueue() { return m_autoUnzip; }
    SerialQueue &readerDatabaseQueue() { return m_readerDatabase; }
    // Requests started and not waited for while the operations queue runs a
    // chain (the reader configuration after a token).
    SerialQueue &readerConfigurationQueue() { return m_readerConfiguration; }
    // Learning-record statements sent one by one; a pass holds it, not the
    // operations queue.
    SerialQueue &statementsQueue() { return m_statements; }

    // Every queue, in the order they are drained at quit.
    std::array<SerialQueue *, 6> all()
    {
        return {&m_operations, &m_database, &m_autoUnzip, &m_readerDatabase, &m_readerConfiguration, &m_statements};
    }

private:
    SerialQueue m_operations;
    SerialQueue m_database;
    SerialQueue m_autoUnzip;
    SerialQueue m_readerDatabase;
    SerialQueue m_readerConfiguration;
    SerialQueue m_statements;
};
