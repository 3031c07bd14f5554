#include "core/state/AppState.h"

#include "core/state/DataFolders.h"
#include "core/state/FilterState.h"
#include "core/state/LaunchContext.h"
#include "core/state/Queues.h"
#include "core/state/SessionState.h"
#include "core/state/SettingsStore.h"

#include <atomic>
#include <mutex>

namespace {
std::mutex instanceMutex;
// Read without the lock on every holder access; changed under it.
std::atomic<AppState *> current{nullptr};
} // namespace

AppState::AppState()
    : m_queues(std::make_unique<Queues>()), m_settings(std::make_unique<SettingsStore>(m_queues->operationsQueue())),
      m_folders(std::make_unique<DataFolders>()), m_session(std::make_unique<SessionState>()),
      m_filters(std::make_unique<FilterState>()), m_launch(std::make_unique<LaunchContext>())
{
}

AppState::~AppState()
{
    m_settings->flushPendingSaves();
    for (SerialQueue *queue : m_queues->all())
        queue->drain();
    // Saves queued by the tasks just run.
    m_settings->flushPendingSaves();
    m_launch.reset();
    m_filters.reset();
    m_session.reset();
    m_folders.reset();
    m_settings.reset();
    m_queues.reset();
}

AppState &AppState::shared()
{
    if (AppState *state = current.load(std::memory_order_acquire))
        return *state;
    start();
    return *current.load(std::memory_order_acquire);
}

void AppState::start()
{
    std::lock_guard lock(instanceMutex);
    if (!current.load())
        current.store(new AppState, std::memory_order_release);
}

void AppState::stop()
{
    std::lock_guard lock(instanceMutex);
    AppState *state = current.load();
    if (!state)
        return;
    // Tasks still running while the holders go find them in place; only then
    // does the next shared() make a fresh state.
    delete state;
    current.store(nullptr, std::memory_order_release);
}
