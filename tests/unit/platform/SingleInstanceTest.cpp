// A later start meets the first one of the same data folder: the first
// (served by a thread of its own) is found from another runtime folder through
// the socket path it records in the data folder; a record that does not name
// the user's own socket is never followed; a first that takes the request and
// never answers is given up at the bound.
#include "platform/SingleInstance.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QTemporaryDir>
#include <QThread>

#include <atomic>
#include <functional>

namespace {

// The first start, its socket served on a thread of its own while the test's thread waits in a later claim.
class FirstStart
{
public:
    explicit FirstStart(const QString &dataFolder)
    {
        auto *context = new QObject;
        context->moveToThread(&m_thread);
        QObject::connect(&m_thread, &QThread::finished, context, &QObject::deleteLater);
        m_thread.start();
        QMetaObject::invokeMethod(
            context,
            [this, dataFolder] {
                m_instance = new SingleInstance(dataFolder);
                claim = m_instance->claim();
                QObject::connect(m_instance, &SingleInstance::raiseRequested, [this] { ++raises; });
            },
            Qt::BlockingQueuedConnection);
    }
    ~FirstStart()
    {
        QMetaObject::invokeMethod(
            m_instance, [this] { delete m_instance; }, Qt::BlockingQueuedConnection);
        m_thread.quit();
        m_thread.wait();
    }
    FirstStart(const FirstStart &) = delete;
    FirstStart &operator=(const FirstStart &) = delete;

    SingleInstance::Claim claim = SingleInstance::Claim::Unreachable;
    std::atomic<int> raises{0};

private:
    QThread m_thread;
    SingleInstance *m_instance = nullptr;
};

class SingleInstanceClaim : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(data.isValid() && firstRuntime.isValid() && laterRuntime.isValid());
        m_runtimeBefore = qgetenv("XDG_RUNTIME_DIR");
        useRuntime(firstRuntime);
    }
    void TearDown() override { qputenv("XDG_RUNTIME_DIR", m_runtimeBefore); }

    static void useRuntime(const QTemporaryDir &folder)
    {
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(folder.path()));
    }
    static void writeFile(const QString &path, const QByteArray &bytes)
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
        file.write(bytes);
    }
    QString record() const { return SingleInstance::recordPathFor(data.path()); }

    QTemporaryDir data;
    QTemporaryDir firstRuntime;
    QTemporaryDir laterRuntime;

private:
    QByteArray m_runtimeBefore;
};

} // namespace

TEST_F(SingleInstanceClaim, ALaterStartInAnotherRuntimeFolderFindsTheFirstThroughItsRecord)
{
    const QString socket = SingleInstance::socketPathFor(data.path());
    ASSERT_TRUE(socket.startsWith(firstRuntime.path() + QLatin1Char('/')));
    {
        FirstStart first(data.path());
        ASSERT_EQ(first.claim, SingleInstance::Claim::Owned);

        for (const QTemporaryDir *runtime : {&firstRuntime, &laterRuntime}) {
            SCOPED_TRACE(runtime == &firstRuntime ? "the same runtime folder" : "another runtime folder");
            useRuntime(*runtime);
            const int raisesBefore = first.raises;
            SingleInstance later(data.path());
            EXPECT_EQ(later.claim(), SingleInstance::Claim::HandedOver);
            EXPECT_EQ(first.raises, raisesBefore + 1);
        }

        // Only a whole record of this data folder's socket, the user's own in folders only the user can change,
        // is followed; each case is put back after it.
        const QString moved = firstRuntime.filePath(QStringLiteral("record"));
        const QString renamed = firstRuntime.filePath(QStringLiteral("dodizi-0000000000000000.socket"));
        const QByteArray kept = [&] {
            QFile file(record());
            return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        }();
        ASSERT_EQ(kept, QFile::encodeName(socket) + '\n');
        struct Case
        {
            const char *name;
            std::function<void()> change;
            std::function<void()> undo;
        };
        const auto chmod = [](const QString &path, QFile::Permissions permissions) {
            return [path, permissions] { ASSERT_TRUE(QFile::setPermissions(path, permissions)); };
        };
        const QFile::Permissions privateFolder = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
        const QFile::Permissions everyone = privateFolder | QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup |
                                            QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;
        const auto rewrite = [&](const QByteArray &bytes) { return [&, bytes] { writeFile(record(), bytes); }; };
        const Case cases[] = {
            {"the record writable by the group",
             chmod(record(), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::WriteGroup),
             chmod(record(), QFile::ReadOwner | QFile::WriteOwner)},
            {"the record a link", [&] { ASSERT_TRUE(QFile::rename(record(), moved) && QFile::link(moved, record())); },
             [&] { ASSERT_TRUE(QFile::remove(record()) && QFile::rename(moved, record())); }},
            {"the data folder writable by others", chmod(data.path(), everyone), chmod(data.path(), privateFolder)},
            {"the socket's folder writable by others", chmod(firstRuntime.path(), everyone),
             chmod(firstRuntime.path(), privateFolder)},
            {"a socket of another name",
             [&] {
                 ASSERT_TRUE(QFile::rename(socket, renamed));
                 writeFile(record(), QFile::encodeName(renamed) + '\n');
             },
             [&] {
                 ASSERT_TRUE(QFile::rename(renamed, socket));
                 writeFile(record(), kept);
             }},
            {"a path that is not clean",
             rewrite(QFile::encodeName(firstRuntime.path() + QStringLiteral("/../") +
                                       QFileInfo(firstRuntime.path()).fileName() + QLatin1Char('/') +
                                       QFileInfo(socket).fileName()) +
                     '\n'),
             rewrite(kept)},
            {"a record without its line end", rewrite(kept.chopped(1)), rewrite(kept)},
            {"a record of two lines", rewrite(kept + kept), rewrite(kept)},
        };
        for (const Case &c : cases) {
            SCOPED_TRACE(c.name);
            c.change();
            const int raisesBefore = first.raises;
            SingleInstance later(data.path());
            // The record is not followed: nothing answers in the later start's own runtime folder.
            EXPECT_EQ(later.claim(500), SingleInstance::Claim::Unreachable);
            EXPECT_EQ(first.raises, raisesBefore);
            c.undo();
        }
        SingleInstance later(data.path());
        EXPECT_EQ(later.claim(), SingleInstance::Claim::HandedOver);
    }
    // The first took its record with it, and the next start runs.
    EXPECT_FALSE(QFileInfo::exists(record()));
    SingleInstance next(data.path());
    EXPECT_EQ(next.claim(), SingleInstance::Claim::Owned);
}

// A first start that is stopped or hung: its socket takes the request and nothing answers. A later start in another
// runtime folder reaches it through the record and gives up at the bound.
TEST_F(SingleInstanceClaim, AFirstThatNeverAnswersIsGivenUpAtTheBound)
{
    QLockFile lock(data.filePath(QStringLiteral("dodizi.lock")));
    ASSERT_TRUE(lock.tryLock(0));
    QLocalServer hung;
    hung.setSocketOptions(QLocalServer::UserAccessOption);
    ASSERT_TRUE(hung.listen(SingleInstance::socketPathFor(data.path()))) << hung.errorString().toStdString();
    writeFile(record(), QFile::encodeName(hung.fullServerName()) + '\n');

    useRuntime(laterRuntime);
    SingleInstance later(data.path());
    EXPECT_EQ(later.claim(300), SingleInstance::Claim::Unreachable);
    // It was the hung one that the later start asked.
    ASSERT_TRUE(TestSupport::runMainUntil([&] { return hung.hasPendingConnections(); }));
    QLocalSocket *asked = hung.nextPendingConnection();
    QByteArray request;
    EXPECT_TRUE(TestSupport::runMainUntil([&] {
        request += asked->readAll();
        return request.endsWith('\n');
    }));
    EXPECT_EQ(request, QByteArrayLiteral("raise\n"));
}
