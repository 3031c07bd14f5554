#include "platform/CredentialStore.h"

#include "platform/CrashReporter.h"
#include "platform/Log.h"

#include <QEventLoop>
#include <QHash>
#include <QMutex>
#include <QThread>
#include <QTimer>

#include <qt6keychain/keychain.h>

#include <atomic>

namespace {

QMutex memoryMutex;
QHash<QString, QString> memoryStore;
std::atomic<bool> memoryOnly{false};
QString serviceName = QStringLiteral("dodizi");
QMutex serviceMutex;

QString service()
{
    QMutexLocker lock(&serviceMutex);
    return serviceName;
}

void fallBackToMemory(const QString &why)
{
    if (!memoryOnly.exchange(true))
        qCWarning(lcPlatform) << "No keyring reachable; saved credentials are kept for this session only:" << why;
}

// Runs a keychain job to its end with a local event loop, on any thread.
bool runJob(QKeychain::Job &job)
{
    QEventLoop loop;
    QObject::connect(&job, &QKeychain::Job::finished, &loop, &QEventLoop::quit);
    // A busy keyring can be slow; one that is absent fails at once.
    QTimer::singleShot(25000, &loop, &QEventLoop::quit);
    job.setAutoDelete(false);
    job.start();
    loop.exec();
    return job.error() == QKeychain::NoError;
}

// The keyring library delivers its answers through the event loop of the
// thread that first used it, so every call runs on one QThread of ours (a
// real Qt event loop) that lives as long as the process.
QObject *keyringContext()
{
    static QThread *thread = [] {
        auto *t = new QThread;
        t->setObjectName(QStringLiteral("dodizi.keyring"));
        // Runs on the new thread, before its event loop.
        QObject::connect(t, &QThread::started, [] { CrashReporter::prepareThread(); });
        t->start();
        return t;
    }();
    static QObject *context = [] {
        auto *object = new QObject;
        object->moveToThread(thread);
        return object;
    }();
    return context;
}

template <typename Fn>
auto onKeyringThread(Fn &&fn)
{
    QObject *context = keyringContext();
    if (QThread::currentThread() == context->thread())
        return fn();
    decltype(fn()) result{};
    QMetaObject::invokeMethod(context, [&] { result = fn(); }, Qt::BlockingQueuedConnection);
    return result;
}

bool storeNow(const QString &key, const QString &secret);
std::optional<QString> readNow(const QString &key);
bool removeNow(const QString &key);

} // namespace

namespace CredentialStore {

void setServiceName(const QString &name)
{
    QMutexLocker lock(&serviceMutex);
    serviceName = name;
}

bool isMemoryOnly()
{
    return memoryOnly.load();
}

bool store(const QString &key, const QString &secret)
{
    return onKeyringThread([&] { return storeNow(key, secret); });
}

std::optional<QString> read(const QString &key)
{
    return onKeyringThread([&] { return readNow(key); });
}

void remove(const QString &key)
{
    onKeyringThread([&] { return removeNow(key); });
}

} // namespace CredentialStore

namespace {

bool storeNow(const QString &key, const QString &secret)
{
    {
        QMutexLocker lock(&memoryMutex);
        memoryStore.insert(key, secret);
    }
    if (memoryOnly)
        return true;
    QKeychain::WritePasswordJob job(service());
    job.setKey(key);
    job.setTextData(secret);
    if (!runJob(job))
        fallBackToMemory(job.errorString());
    return true;
}

std::optional<QString> readNow(const QString &key)
{
    if (!memoryOnly) {
        QKeychain::ReadPasswordJob job(service());
        job.setKey(key);
        if (runJob(job))
            return job.textData();
        if (job.error() == QKeychain::EntryNotFound)
            return std::nullopt;
        fallBackToMemory(job.errorString());
    }
    QMutexLocker lock(&memoryMutex);
    const auto it = memoryStore.constFind(key);
    if (it == memoryStore.constEnd())
        return std::nullopt;
    return *it;
}

bool removeNow(const QString &key)
{
    {
        QMutexLocker lock(&memoryMutex);
        memoryStore.remove(key);
    }
    if (memoryOnly)
        return true;
    QKeychain::DeletePasswordJob job(service());
    job.setKey(key);
    if (!runJob(job) && job.error() != QKeychain::EntryNotFound)
        fallBackToMemory(job.errorString());
    return true;
}

} // namespace
