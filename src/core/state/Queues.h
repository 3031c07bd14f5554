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

    // Every queue, in the order they are drained at quit.
    std::array<SerialQueue *, 5> all()
    {
        return {&m_operations, &m_database, &m_autoUnzip, &m_readerDatabase, &m_readerConfiguration};
    }

private:
    SerialQueue m_operations;
    SerialQueue m_database;
    SerialQueue m_autoUnzip;
    SerialQueue m_readerDatabase;
    SerialQueue m_readerConfiguration;
};
