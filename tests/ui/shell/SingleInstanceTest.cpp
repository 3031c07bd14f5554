// The application started twice for one user, as two real processes: the
// second start hands over to the first (which is asked for its window) and
// ends before it touches the data, also from another runtime folder (another
// login of the user); a first start that died leaves no lock behind that would
// keep the next one from running, and one that is stopped gets a message.
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <csignal>

namespace {

class TwoStarts : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(home.isValid()); }
    void TearDown() override
    {
        for (QProcess *app : {&first, &later}) {
            if (app->state() != QProcess::NotRunning) {
                app->kill();
                app->waitForFinished(10000);
            }
        }
    }

    // The application with a home of its own (the same for every start here), offscreen; in the runtime folder
    // given, else the test's.
    void start(QProcess &app, const QTemporaryDir *runtime = nullptr)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        const QString root = home.path();
        env.insert(QStringLiteral("HOME"), root);
        env.insert(QStringLiteral("XDG_DATA_HOME"), root + QStringLiteral("/.local/share"));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), root + QStringLiteral("/.config"));
        env.insert(QStringLiteral("XDG_CACHE_HOME"), root + QStringLiteral("/.cache"));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("QTWEBENGINE_CHROMIUM_FLAGS"), QStringLiteral("--disable-gpu"));
        if (runtime)
            env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime->path());
        app.setProcessEnvironment(env);
        app.setWorkingDirectory(root);
        app.setProcessChannelMode(QProcess::MergedChannels);
        app.start(QStringLiteral(DODIZI_APP_BINARY), QStringList());
        ASSERT_TRUE(app.waitForStarted(10000)) << app.errorString().toStdString();
    }
    // Reads the application's output until it holds `text` or the process ends.
    static bool waitForOutput(QProcess &app, QByteArray &output, const char *text, int milliseconds = 120000)
    {
        return TestSupport::runMainUntil(
                   [&] {
                       output += app.readAll();
                       return output.contains(text) || app.state() == QProcess::NotRunning;
                   },
                   milliseconds) &&
               output.contains(text);
    }

    QTemporaryDir home;
    QProcess first;
    QProcess later;
};

} // namespace

TEST_F(TwoStarts, TheSecondHandsOverToTheFirstAndADeadFirstBlocksNothing)
{
    QByteArray firstOutput;
    start(first);
    ASSERT_TRUE(waitForOutput(first, firstOutput, "first scene:")) << firstOutput.toStdString();

    start(later);
    ASSERT_TRUE(TestSupport::runMainUntil([&] { return later.state() == QProcess::NotRunning; }, 60000));
    const QByteArray laterOutput = later.readAll();
    EXPECT_EQ(later.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(later.exitCode(), 0) << laterOutput.toStdString();
    EXPECT_TRUE(laterOutput.contains("Already running for this user")) << laterOutput.toStdString();
    // It ended before its data folder was set up (the set-up logs the folder).
    EXPECT_FALSE(laterOutput.contains("Data Path")) << laterOutput.toStdString();
    EXPECT_TRUE(waitForOutput(first, firstOutput, "a second start asked for the window", 10000));
    EXPECT_EQ(first.state(), QProcess::Running);

    // Killed without a chance to clean up, the first leaves its lock file: the next start runs all the same.
    first.kill();
    ASSERT_TRUE(first.waitForFinished(10000));
    QByteArray nextOutput;
    start(later);
    EXPECT_TRUE(waitForOutput(later, nextOutput, "first scene:")) << nextOutput.toStdString();
    EXPECT_FALSE(nextOutput.contains("Already running")) << nextOutput.toStdString();
}

// The second start in another runtime folder than the first's (another login of the user, su) finds it all the same;
// a first that is stopped and answers nothing gets the user a message instead of a silent end.
TEST_F(TwoStarts, AnotherRuntimeFolderHandsOverAndAStoppedFirstGetsAMessage)
{
    QTemporaryDir firstRuntime;
    QTemporaryDir laterRuntime;
    ASSERT_TRUE(firstRuntime.isValid() && laterRuntime.isValid());
    QByteArray firstOutput;
    start(first, &firstRuntime);
    ASSERT_TRUE(waitForOutput(first, firstOutput, "first scene:")) << firstOutput.toStdString();

    start(later, &laterRuntime);
    ASSERT_TRUE(TestSupport::runMainUntil([&] { return later.state() == QProcess::NotRunning; }, 60000));
    const QByteArray laterOutput = later.readAll();
    EXPECT_EQ(later.exitCode(), 0) << laterOutput.toStdString();
    EXPECT_TRUE(laterOutput.contains("its window was brought forward")) << laterOutput.toStdString();
    EXPECT_TRUE(waitForOutput(first, firstOutput, "a second start asked for the window", 10000));

    // Stopped, the first takes the request and never answers: the later start tells the user and waits for the
    // message to be closed, its data untouched.
    ASSERT_EQ(::kill(pid_t(first.processId()), SIGSTOP), 0);
    QByteArray stoppedOutput;
    start(later, &firstRuntime);
    const bool told = waitForOutput(later, stoppedOutput, "the user is told");
    ::kill(pid_t(first.processId()), SIGCONT);
    EXPECT_TRUE(told) << "exit code " << later.exitCode() << ": " << stoppedOutput.toStdString();
    EXPECT_EQ(later.state(), QProcess::Running);
    EXPECT_FALSE(stoppedOutput.contains("Data Path")) << stoppedOutput.toStdString();
}
