#include "platform/SingleInstance.h"

#include "platform/Log.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QThread>

namespace {

const QByteArray kRaise = QByteArrayLiteral("raise\n");
const QByteArray kRaised = QByteArrayLiteral("raised\n");

} // namespace

SingleInstance::SingleInstance(const QString &dataFolder, QObject *parent)
    : QObject(parent), m_dataFolder(dataFolder), m_socketPath(socketPathFor(dataFolder))
{
}

SingleInstance::~SingleInstance()
{
    if (m_server)
        m_server->close();
}

QString SingleInstance::socketPathFor(const QString &dataFolder)
{
    const QString folder = QFileInfo(dataFolder).absoluteFilePath();
    const QByteArray digest = QCryptographicHash::hash(folder.toUtf8(), QCryptographicHash::Sha256).toHex().left(16);
    return QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation) + QStringLiteral("/dodizi-") +
           QString::fromLatin1(digest) + QStringLiteral(".socket");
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
    // The holder listens right after taking the lock: a start just before this one may not listen yet.
    const QDeadlineTimer deadline(answerMs);
    while (!deadline.hasExpired()) {
        QLocalSocket socket;
        socket.connectToServer(m_socketPath);
        if (socket.waitForConnected(int(std::max<qint64>(1, deadline.remainingTime())))) {
            socket.write(kRaise);
            socket.flush();
            QByteArray answer;
            while (!answer.endsWith('\n') &&
                   socket.waitForReadyRead(int(std::max<qint64>(1, deadline.remainingTime()))))
                answer += socket.read(kRaised.size() - answer.size());
            return answer == kRaised;
        }
        QThread::msleep(100);
    }
    return false;
}
