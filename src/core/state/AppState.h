#pragma once

#include <memory>

class Queues;
class SettingsStore;
class DataFolders;
class SessionState;
class FilterState;
class LaunchContext;

// The shared state of the process, one holder per concern: the serial queues,
// the settings files, the data folders, the session, the filters and the
// product being opened. The
// composition root (core/app/ApplicationRoot) makes it at start-up and drops it
// at quit; code below the root reaches the holders through their shared()
// accessors, which make the state on first use when nothing has made it yet
// (a test of a lower area on its own).
class AppState
{
public:
    static AppState &shared();
    // Makes the state when there is none (the root, at start-up).
    static void start();
    // Writes the saves still waiting, waits for the queues to run what they
    // hold, then drops the holders and last the queues. The caller has drained
    // the queues already when their tasks may need the main queue.
    static void stop();

    Queues &queues() { return *m_queues; }
    SettingsStore &settings() { return *m_settings; }
    DataFolders &folders() { return *m_folders; }
    SessionState &session() { return *m_session; }
    FilterState &filters() { return *m_filters; }
    LaunchContext &launch() { return *m_launch; }

    ~AppState();

private:
    AppState();

    // Declared in the order they are made; dropped in reverse, queues last.
    std::unique_ptr<Queues> m_queues;
    std::unique_ptr<SettingsStore> m_settings;
    std::unique_ptr<DataFolders> m_folders;
    std::unique_ptr<SessionState> m_session;
    std::unique_ptr<FilterState> m_filters;
    std::unique_ptr<LaunchContext> m_launch;
};
