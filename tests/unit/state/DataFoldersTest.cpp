// The data folder: private to the user whatever the umask, and refused when it
// exists but can't be written.
#include "core/state/DataFolders.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr QFile::Permissions kOwnerOnly = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;

QFile::Permissions modeOf(const QString &path)
{
    // Owner, group and other bits only (Qt adds the "user" bits for the caller).
    return QFileInfo(path).permissions() &
           (QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::WriteGroup |
            QFile::ExeGroup | QFile::ReadOther | QFile::WriteOther | QFile::ExeOther);
}

// Sets the process umask for the scope.
struct Umask
{
    explicit Umask(mode_t mask) : saved(::umask(mask)) {}
    ~Umask() { ::umask(saved); }
    mode_t saved;
};

class DataFoldersTest : public ::testing::Test
{
protected:
    void SetUp() override { TestSupport::resetAppState(); }
    DataFolders &folders() { return DataFolders::shared(); }
};

TEST_F(DataFoldersTest, TheDataFolderAndTheApplicationFolderArePrivateWhateverTheUmask)
{
    const QString data = TestSupport::dataFolder();
    const QString application = QFileInfo(data).path();
    const QString shared = QFileInfo(application).path();
    const QFile::Permissions sharedMode = modeOf(shared);
    for (const mode_t mask : {mode_t(0), mode_t(022), mode_t(077)}) {
        Umask umask(mask);
        ASSERT_TRUE(QDir(application).removeRecursively() || !QFileInfo::exists(application));
        ASSERT_TRUE(folders().setDirectoryPathForDownloadedData());
        EXPECT_EQ(folders().dataDownloadPath(), data);
        EXPECT_EQ(modeOf(data), kOwnerOnly) << "umask " << mask;
        EXPECT_EQ(modeOf(application), kOwnerOnly) << "umask " << mask;
    }
    // The folder they lie in is not the application's.
    EXPECT_EQ(modeOf(shared), sharedMode);

    // Folders left open by an earlier version are closed again.
    for (const QString &path : {application, data})
        ASSERT_TRUE(QFile::setPermissions(path, kOwnerOnly | QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther |
                                                    QFile::WriteOther | QFile::ExeOther));
    ASSERT_TRUE(folders().setDirectoryPathForDownloadedData());
    EXPECT_EQ(modeOf(data), kOwnerOnly);
    EXPECT_EQ(modeOf(application), kOwnerOnly);
}

// Runs the body with the effective user "nobody", so that the permission bits
// apply to the test even when it runs as root.
template <typename Body> void asAnotherUser(const Body &body)
{
    const passwd *nobody = ::getpwnam("nobody");
    ASSERT_NE(nobody, nullptr);
    ASSERT_EQ(::seteuid(nobody->pw_uid), 0);
    body();
    ASSERT_EQ(::seteuid(0), 0);
}

TEST_F(DataFoldersTest, AFolderThatCannotBeWrittenIsReportedLikeAMissingOne)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs a folder owned by another user, which only root can make";

    // The data folder of another user, which this user may enter but not write.
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const QString share = home.path() + QStringLiteral("/share");
    const QString data = share + QStringLiteral("/dodizi/Downloaded_Data");
    ASSERT_TRUE(QDir().mkpath(data));
    const QFile::Permissions open =
        kOwnerOnly | QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther;
    for (const QString &path : {home.path(), share, QString(share + QStringLiteral("/dodizi")), data})
        ASSERT_TRUE(QFile::setPermissions(path, open));

    const QByteArray savedXdg = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", share.toUtf8());
    folders().setDataDownloadPath(QStringLiteral("/earlier"));
    Status made = Status::success();
    asAnotherUser([&] { made = folders().setDirectoryPathForDownloadedData(); });
    qputenv("XDG_DATA_HOME", savedXdg);

    EXPECT_FALSE(made);
    EXPECT_TRUE(made.message().contains(data)) << made.message().toStdString();
    EXPECT_TRUE(folders().dataDownloadPath().isEmpty());
    EXPECT_TRUE(QDir(data).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
}

} // namespace
