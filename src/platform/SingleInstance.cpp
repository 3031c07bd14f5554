#include "platform/SingleInstance.h"

#include "platform/AtomicFile.h"
#include "platform/Log.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QThread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QByteArray kRaise = QByteArrayLiteral("raise\n");
const QByteArray kRaised = QByteArrayLiteral("raised\n");
// One path and its line end.
constexpr qint64 kMaxRecord = 4096;

QString socketNameFor(const QString &dataFolder)
{
    const QString folder = QFileInfo(dataFolder).absoluteFilePath();
    const QByteArray digest = QCryptographicHash::hash(folder.toUtf8(), QCryptographicHash::Sha256).toHex().left(16);
    return QStringLiteral("dodizi-") + QString::fromLatin1(digest) + QStringLiteral(".socket");
}

// Only the user can change it: the user's own, writable by no one else.
bool usersOwn(const struct stat &info)
{
    return info.st_uid == ::geteuid() && (info.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

bool isUsersOwnFolder(const QString &path)
{
    struct stat info
    {
    };
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 && S_ISDIR(info.st_mode) && usersOwn(info);
}

} // namespace

SingleInstance::SingleInstance(const QString &dataFolder, QObject *parent)
    : QObject(parent), m_dataFolder(dataFolder), m_socketPath(socketPathFor(dataFolder))
{
}

SingleInstance::~SingleInstance()
{
    // While the lock is still held: no later holder's record is removed.
    if (m_recorded)
        QFile::remove(recordPathFor(m_dataFolder));
    if (m_server)
        m_server->close();
}

QString SingleInstance::socketPathFor(const QString &dataFolder)
{
    return QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation) + QLatin1Char('/') +
           socketNameFor(dataFolder);
}

QString SingleInstance::recordPathFor(const QString &dataFolder)
{
    return dataFolder + QStringLiteral("/dodizi.socket-path");
}

SingleInstance::Claim SingleInstance::claim(int answerMs)
{
    if (!QDir().mkpath(m_dataFolder)) {
        // The data folder's own check reports this to the user.
        qCWarning(lcPlatform) << "single instance: the data folder cannot be made";
        return Claim::Owned;
    }
    m_lock = std::make_unique<QLockFile>(m_dataFolder + QStringLiteral("/dodizi.lock"));
    // Only a holder that is gone makes the lock stale, however long it has run.
    m_lock->setStaleLockTime(0);
    if (m_lock->tryLock(0)) {
        listen();
        return Claim::Owned;
    }
    if (m_lock->error() != QLockFile::LockFailedError) {
        qCWarning(lcPlatform) << "single instance: no lock file in the data folder, error" << int(m_lock->error());
        return Claim::Owned;
    }
    return askHolderToRaise(answerMs) ? Claim::HandedOver : Claim::Unreachable;
}

void SingleInstance::listen()
{
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    // A socket file left by a process that died: this process holds the lock now.
    QLocalServer::removeServer(m_socketPath);
    if (!m_server->listen(m_socketPath)) {
        qCWarning(lcPlatform) << "single instance: no local socket:" << m_server->errorString();
        return;
    }
    const QString record = recordPathFor(m_dataFolder);
    if (const Status written = AtomicFile::write(record, QFile::encodeName(m_server->fullServerName()) + '\n',
                                                 AtomicFile::Durability::Unsynced))
        m_recorded = true;
    else
        qCWarning(lcPlatform).noquote() << "single instance: the socket's path not recorded:" << written.message();
    connect(m_server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket *socket = m_server->nextPendingConnection()) {
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
                if (!socket->canReadLine()) {
                    // Nothing but the short request is read from a caller.
                    if (socket->bytesAvailable() > kRaise.size())
                        socket->abort();
                    return;
                }
                if (socket->readLine(64) == kRaise) {
                    qCInfo(lcPlatform) << "single instance: a second start asked for the window";
                    Q_EMIT raiseRequested();
                    socket->write(kRaised);
                    socket->flush();
                }
                socket->disconnectFromServer();
            });
        }
    });
}

bool SingleInstance::askHolderToRaise(int answerMs)
{
    const QDeadlineTimer deadline(answerMs);
    const auto remaining = [&deadline] { return int(std::max<qint64>(1, deadline.remainingTime())); };
    while (!deadline.hasExpired()) {
        // The socket in this start's runtime folder, and the one the holder recorded, where a start in another
        // session of the user finds it. Read each round: the holder listens and records right after it takes the
        // lock, so a start just before this one may not have done so yet.
        QStringList paths{m_socketPath};
        const QString recorded = recordedSocketPath();
        if (!recorded.isEmpty() && recorded != m_socketPath)
            paths.append(recorded);
        for (const QString &path : std::as_const(paths)) {
            QLocalSocket socket;
            socket.connectToServer(path);
            if (!socket.waitForConnected(remaining()))
                continue;
            socket.write(kRaise);
            socket.flush();
            QByteArray answer;
            while (!answer.endsWith('\n') && socket.waitForReadyRead(remaining()))
                answer += socket.read(kRaised.size() - answer.size());
            return answer == kRaised;
        }
        QThread::msleep(ulong(std::min(100, remaining())));
    }
    return false;
}

QString SingleInstance::recordedSocketPath() const
{
    if (!isUsersOwnFolder(m_dataFolder))
        return {};
    const int fd = ::open(QFile::encodeName(recordPathFor(m_dataFolder)).constData(),
                          O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return {};
    QByteArray bytes;
    struct stat info
    {
    };
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && usersOwn(info) && info.st_size <= kMaxRecord) {
        bytes.resize(kMaxRecord);
        const ssize_t got = ::read(fd, bytes.data(), size_t(bytes.size()));
        bytes.resize(got > 0 ? qsizetype(got) : 0);
    }
    ::close(fd);
    // One whole line, as the holder writes it.
    if (!bytes.endsWith('\n'))
        return {};
    bytes.chop(1);
    if (bytes.contains('\n') || bytes.contains('\0'))
        return {};
    const QString path = QFile::decodeName(bytes);
    const QFileInfo file(path);
    // A socket of this data folder's name, the user's own, in a folder only the user can change.
    if (!QDir::isAbsolutePath(path) || QDir::cleanPath(path) != path || file.fileName() != socketNameFor(m_dataFolder))
        return {};
    if (::lstat(bytes.constData(), &info) != 0 || !S_ISSOCK(info.st_mode) || info.st_uid != ::geteuid())
        return {};
    return isUsersOwnFolder(file.path()) ? path : QString();
}
