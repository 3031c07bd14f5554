#pragma once

#include <QLockFile>
#include <QObject>
#include <QString>

#include <memory>

class QLocalServer;

// One running application per user and data folder. The first start holds a
// lock file in the data folder, taken before anything reads or writes there,
// and listens on a local socket in the user's runtime folder (private to the
// user), named after the data folder; it records the socket's full path in the
// data folder, because a later start of the same user may see another runtime
// folder (another login, su). A later start finds the lock held, asks the
// running one through the socket to bring its window forward, and ends.
// The lock of a process that died goes with it (the lock is the process's own,
// and a lock file whose process is gone is taken over).
class SingleInstance : public QObject
{
    Q_OBJECT
public:
    enum class Claim {
        Owned,       // this process runs the application
        HandedOver,  // another process runs it and was asked to come forward
        Unreachable, // another process holds the lock and did not answer
    };

    explicit SingleInstance(const QString &dataFolder, QObject *parent = nullptr);
    ~SingleInstance() override;

    // Takes the lock or hands over to its holder; waits at most `answerMs` for the holder's answer.
    Claim claim(int answerMs = 5000);

    // The local socket's path for a data folder: in the user's runtime folder.
    static QString socketPathFor(const QString &dataFolder);
    // The file in the data folder where the holder records its socket's path.
    static QString recordPathFor(const QString &dataFolder);

Q_SIGNALS:
    // A later start asked for the window.
    void raiseRequested();

private:
    bool askHolderToRaise(int answerMs);
    void listen();
    // The socket the holder recorded, when the record and the socket are the
    // user's own and only the user can change them; else empty.
    QString recordedSocketPath() const;

    QString m_dataFolder;
    QString m_socketPath;
    std::unique_ptr<QLockFile> m_lock;
    QLocalServer *m_server = nullptr;
    bool m_recorded = false;
};
