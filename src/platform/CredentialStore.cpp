#include "platform/CredentialStore.h"

#include "platform/Log.h"

#include <QEventLoop>
#include <QHash>
#include <QMutex>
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
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    job.setAutoDelete(false);
    job.start();
    loop.exec();
    return job.error() == QKeychain::NoError;
}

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

std::optional<QString> read(const QString &key)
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

void remove(const QString &key)
{
    {
        QMutexLocker lock(&memoryMutex);
        memoryStore.remove(key);
    }
    if (memoryOnly)
        return;
    QKeychain::DeletePasswordJob job(service());
    job.setKey(key);
    if (!runJob(job) && job.error() != QKeychain::EntryNotFound)
        fallBackToMemory(job.errorString());
}

} // namespace CredentialStore
