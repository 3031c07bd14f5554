#pragma once

#include <QString>
#include <QTemporaryDir>

#include <functional>
#include <memory>

class DemoServer;
class SerialQueue;

namespace TestSupport {

// Runs the main queue (Qt's event loop) until the condition holds or the
// deadline passes; returns the condition's last answer.
bool runMainUntil(const std::function<bool()> &condition, int timeoutMs = 5000);
// Runs the main queue for pending work without waiting for anything.
void processMainQueue();
// Waits for the condition without running the main queue, as a busy main thread
// would: what other threads post to it waits. Returns the condition's last answer.
bool waitHoldingMainQueue(const std::function<bool()> &condition, int timeoutMs = 5000);
// Runs the task on the queue and waits for it without running the main queue,
// as a busy main thread would (SerialQueue::sync is not for the main thread).
void runOnQueue(SerialQueue &queue, const std::function<void()> &task);

// A file's bytes; empty when it cannot be read.
QByteArray readFile(const QString &path);
// Writes the file whole (an empty one by default); false when it cannot be written.
bool writeFile(const QString &path, const QByteArray &bytes = {});

// The temporary home of this test process (XDG_DATA_HOME and HOME point here).
QString homeDir();
// Points HOME and the XDG data, cache and configuration folders into path, so
// a test or benchmark program never touches the user's own files. Call it in
// main() before the application object is made.
void usePrivateHome(const QString &path);

// Resets the application through its composition root (every queue drained
// first, then everything made afresh) and empties the temporary home, so each
// test starts from a clean account.
void resetAppState();
// The data folder the application uses under the temporary home.
QString dataFolder();

// Writes a bundle overlay whose start-up configuration points the
// configuration host at host (e.g. "127.0.0.1:PORT") and installs it.
// Extra XML can be put into <Settings>.
QString installPathConfig(const QString &host, const QString &appId = QStringLiteral("dodizi-demo"));
// Removes any overlay (the built-in bundle answers again).
void clearBundleOverlay();

// A clean account against the demo server: the application reset, its start-up
// configuration pointed at the server and the application set up; with
// withTenantConfiguration the endpoint registry also holds the tenant's
// configuration as a sign-in would have fetched it. False, with the reason in
// error, when the set-up failed.
bool startAccountAgainst(DemoServer &server, bool withTenantConfiguration, QString *error);

// The endpoint registry holds the demo tenant's configuration, as a sign-in
// would have fetched it.
void loadTenantConfiguration(DemoServer &server);

// The state a sign-in of the demo user leaves for the catalogue: a token the
// server accepts, the user name in the settings, the own-resources switch as
// given and the tenant's module configuration stored.
void signedInAtDemo(DemoServer &server, const QString &userName, bool myResources);

// No session left: the session hooks and package checks at their defaults, the
// sign-on data, saved credentials (and their cached values), token and assigned
// products gone.
void clearSessionSingletons();

} // namespace TestSupport

// A demo server started in-process on a free loopback port for one test.
class DemoServerScope
{
public:
    DemoServerScope();
    ~DemoServerScope();
    DemoServer &server() { return *m_server; }
    DemoServer *operator->() { return m_server.get(); }

private:
    std::unique_ptr<DemoServer> m_server;
};
