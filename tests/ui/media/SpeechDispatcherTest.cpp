// The real speech synthesizer (speech-dispatcher, through libspeechd) under
// the read-aloud core, where speech-dispatcher answers with a voice and plays
// a speech to its end. speech-dispatcher is one service for every program of
// the session: another program's client here shows what our speech does to
// theirs and theirs to ours.
#include "core/reader/TTSCoreHandling.h"
#include "core/ui/SpeechSynthesizer.h"
#include "core/ui/UiServices.h"
#include "support/TestSupport.h"
#include "ui/media/SpeechDispatcherSynthesizer.h"

#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <pthread.h>

#include <libspeechd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <vector>

namespace {

struct RecordingOwner : TTSCoreOwnerDelegate
{
    void notifyTTSCoreState(int state) override { states.push_back(state); }
    std::vector<int> states;
};

// speech-dispatcher speaks one message at a time: a speech may wait behind
// the other tests' speech, which a busy machine synthesizes slowly.
constexpr int kWaitMs = 60000;

const QString kLong = QStringLiteral("This sentence is long enough to be cut off in the middle of its reading, "
                                     "well before it would come to its end by itself.");

// Another program on the same speech-dispatcher: a connection of its own that
// records which events each of its messages had. libspeechd's callbacks come
// on its own thread and carry no context: one such client at a time.
class OtherClient
{
public:
    OtherClient()
    {
        s_current = this;
        char *error = nullptr;
        m_connection = spd_open2("dodizi-test", "other", nullptr, SPD_MODE_THREADED, nullptr, 1, &error);
        if (!m_connection) {
            std::fprintf(stderr, "no connection to speech-dispatcher: %s\n", error ? error : "");
            std::free(error);
            return;
        }
        m_connection->callback_begin = m_connection->callback_end = m_connection->callback_cancel = &heard;
        for (SPDNotification kind : {SPD_BEGIN, SPD_END, SPD_CANCEL})
            spd_set_notification_on(m_connection, kind);
    }
    ~OtherClient()
    {
        if (m_connection) {
            spd_cancel(m_connection);
            spd_close(m_connection);
        }
        s_current = nullptr;
    }
    OtherClient(const OtherClient &) = delete;
    OtherClient &operator=(const OtherClient &) = delete;

    bool connected() const { return m_connection != nullptr; }
    int say(const QString &text) { return spd_say(m_connection, SPD_MESSAGE, text.toUtf8().constData()); }
    // Every client's messages, as a program that is not careful does.
    void cancelEveryonesSpeech() { spd_cancel_all(m_connection); }
    // The events of one message so far ("begin", "end", "cancel").
    std::vector<std::string> events(int message) const
    {
        const QMutexLocker lock(&m_mutex);
        const auto found = m_events.find(size_t(message));
        return found == m_events.end() ? std::vector<std::string>{} : found->second;
    }
    bool over(int message) const
    {
        const std::vector<std::string> seen = events(message);
        return !seen.empty() && (seen.back() == "end" || seen.back() == "cancel");
    }

private:
    static void heard(size_t message, size_t, SPDNotificationType type)
    {
        OtherClient *client = s_current.load();
        if (!client)
            return;
        const QMutexLocker lock(&client->m_mutex);
        client->m_events[message].push_back(type == SPD_EVENT_BEGIN    ? "begin"
                                            : type == SPD_EVENT_END    ? "end"
                                            : type == SPD_EVENT_CANCEL ? "cancel"
                                                                       : "other");
    }

    static inline std::atomic<OtherClient *> s_current{nullptr};
    SPDConnection *m_connection = nullptr;
    mutable QMutex m_mutex;
    std::map<size_t, std::vector<std::string>> m_events;
};

class SpeechDispatcher : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!speechIsHeard())
            GTEST_SKIP() << "speech-dispatcher cannot play a speech to its end here (no service, no voice or no "
                            "audio output)";
        previous = UiServices::speech();
        ::SpeechDispatcher::install();
        core = std::make_unique<TTSCoreHandling>();
        ASSERT_NE(core->synth(), nullptr);
    }
    void TearDown() override
    {
        core.reset();
        UiServices::setSpeech(previous);
    }

    // A speech of a client of its own begins and runs to its end (asked once).
    static bool speechIsHeard()
    {
        static const bool heard = [] {
            OtherClient probe;
            const int message = probe.connected() ? probe.say(QStringLiteral("Hi.")) : -1;
            return message >= 0 && TestSupport::runMainUntil([&] { return probe.over(message); }, kWaitMs) &&
                   probe.events(message) == std::vector<std::string>{"begin", "end"};
        }();
        return heard;
    }

    // Waits until the synthesizer has been silent for the events that were
    // pending, so a late second report would be seen.
    void settle()
    {
        TestSupport::runMainUntil([&] { return !core->synth()->isSpeaking(); }, kWaitMs);
        TestSupport::processMainQueue();
    }

    SpeechPlatform *previous = nullptr;
    std::unique_ptr<TTSCoreHandling> core;
    RecordingOwner owner;
};

TEST_F(SpeechDispatcher, ASpeechThatEndsReportsTwoOnce)
{
    core->textToSpeak(QStringLiteral("Hello."), &owner);
    ASSERT_TRUE(TestSupport::runMainUntil([&] { return owner.states.size() >= 2; }, kWaitMs));
    settle();
    EXPECT_EQ(owner.states, (std::vector<int>{1, 2}));
}

TEST_F(SpeechDispatcher, AStopMidSpeechReportsTwoOnce)
{
    core->textToSpeak(kLong, &owner);
    ASSERT_TRUE(TestSupport::runMainUntil([&] { return owner.states == std::vector<int>{1}; }, kWaitMs));
    core->stop();
    settle();
    EXPECT_EQ(owner.states, (std::vector<int>{1, 2}));
}

// A page turned while reading aloud: the first speech is cut and the next
// one spoken; the cut one's cancel, which speech-dispatcher sends after the
// next one was asked for, is no end of the next one.
TEST_F(SpeechDispatcher, ANewTextWhileSpeakingIsSpokenUntilItsOwnEnd)
{
    core->textToSpeak(kLong, &owner);
    ASSERT_TRUE(TestSupport::runMainUntil([&] { return owner.states == std::vector<int>{1}; }, kWaitMs));
    core->textToSpeak(QStringLiteral("Gulls."), &owner);
    // The stop of the first (2), the second one's begin and end.
    ASSERT_TRUE(TestSupport::runMainUntil([&] { return owner.states.size() >= 4; }, kWaitMs));
    settle();
    EXPECT_EQ(owner.states, (std::vector<int>{1, 2, 1, 2}));
}

// Another program's speech and ours on the one service: our stop silences
// our speech only (a screen reader's goes on), and where another program
// cancels every message, ours among them before it began, read-aloud hears
// that it is over instead of waiting for a begin that never comes.
TEST_F(SpeechDispatcher, OtherProgramsSpeechAndOursLeaveEachOtherAlone)
{
    // Cancelling every message would cancel the other tests' too: a
    // speech-dispatcher of this test's own, which the engine can use only
    // while it has not connected yet.
    if (::SpeechDispatcher::enginesMade() > 0)
        GTEST_SKIP() << "needs a process of its own, as ctest runs each test";
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString socket = folder.filePath(QStringLiteral("speechd.sock"));
    QProcess service;
    service.start(QStringLiteral("speech-dispatcher"),
                  {QStringLiteral("--run-single"), QStringLiteral("--timeout"), QStringLiteral("0"),
                   QStringLiteral("--communication-method"), QStringLiteral("unix_socket"),
                   QStringLiteral("--socket-path"), socket, QStringLiteral("--pid-file"),
                   folder.filePath(QStringLiteral("speechd.pid")), QStringLiteral("--log-dir"), folder.path()});
    ASSERT_TRUE(service.waitForStarted());
    const auto stop = qScopeGuard([&] {
        service.terminate();
        service.waitForFinished();
    });
    ASSERT_TRUE(TestSupport::runMainUntil([&] { return QFileInfo(socket).exists(); }, kWaitMs));
    const QByteArray previousAddress = qgetenv("SPEECHD_ADDRESS");
    qputenv("SPEECHD_ADDRESS", "unix_socket:" + QFile::encodeName(socket));
    const auto restore = qScopeGuard([&] {
        if (previousAddress.isNull())
            qunsetenv("SPEECHD_ADDRESS");
        else
            qputenv("SPEECHD_ADDRESS", previousAddress);
    });
    OtherClient other;
    ASSERT_TRUE(other.connected());

    // Theirs speaks; ours is asked for and stopped.
    const int theirs = other.say(kLong);
    ASSERT_GE(theirs, 0);
    ASSERT_TRUE(TestSupport::runMainUntil([&] { return !other.events(theirs).empty(); }, kWaitMs));
    core->textToSpeak(kLong, &owner);
    core->stop();
    ASSERT_TRUE(TestSupport::runMainUntil([&] { return other.over(theirs); }, kWaitMs));
    EXPECT_EQ(other.events(theirs), (std::vector<std::string>{"begin", "end"}));
    settle();
    EXPECT_EQ(owner.states, (std::vector<int>{2}));

    // Theirs speaks, ours waits behind it (one voice at a time); they cancel every message.
    owner.states.clear();
    const int again = other.say(kLong);
    ASSERT_GE(again, 0);
    ASSERT_TRUE(TestSupport::runMainUntil([&] { return !other.events(again).empty(); }, kWaitMs));
    const int sent = ::SpeechDispatcher::speechesSent();
    core->textToSpeak(QStringLiteral("Hello."), &owner);
    ASSERT_TRUE(TestSupport::runMainUntil([&] { return ::SpeechDispatcher::speechesSent() > sent; }, kWaitMs));
    other.cancelEveryonesSpeech();
    ASSERT_TRUE(TestSupport::runMainUntil([&] { return !owner.states.empty(); }, kWaitMs));
    settle();
    EXPECT_EQ(owner.states, (std::vector<int>{2}));
    EXPECT_FALSE(core->synth()->isSpeaking());
    // Read-aloud speaks again after it (the core first stops the text it still holds).
    owner.states.clear();
    core->textToSpeak(QStringLiteral("Gulls."), &owner);
    ASSERT_TRUE(TestSupport::runMainUntil([&] { return owner.states.size() >= 3; }, kWaitMs));
    EXPECT_EQ(owner.states, (std::vector<int>{2, 1, 2}));
}

// Where the user's own speech-dispatcher is not running yet, the engine starts it without a copy of this
// process: libspeechd's fork held every thread of the program (the window's too) while the web engine's
// mappings were copied. A fork runs the fork handlers; posix_spawn does not.
TEST_F(SpeechDispatcher, TheUsersServiceIsStartedWithoutForkingTheProgram)
{
    if (::SpeechDispatcher::enginesMade() > 0)
        GTEST_SKIP() << "needs a process of its own, as ctest runs each test";
    // The user's own address, in this test's home (under its cache folder, without a runtime folder).
    QTemporaryDir runtime;
    ASSERT_TRUE(runtime.isValid());
    const QByteArray previousAddress = qgetenv("SPEECHD_ADDRESS");
    const QByteArray previousRuntime = qgetenv("XDG_RUNTIME_DIR");
    qunsetenv("SPEECHD_ADDRESS");
    // Replaced, never added: the environment's table does not move while other threads may read it.
    if (!previousRuntime.isNull())
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    const QString serviceFolder = (previousRuntime.isNull() ? qEnvironmentVariable("XDG_CACHE_HOME") : runtime.path()) +
                                  QStringLiteral("/speech-dispatcher");
    // The service started here is left to end by itself, a few seconds after this process's connection (the
    // process's one, kept to its exit) closes: stopped under it, the connection's last words would meet a closed
    // socket.
    const auto restore = qScopeGuard([&] {
        if (!previousAddress.isNull())
            qputenv("SPEECHD_ADDRESS", previousAddress);
        if (!previousRuntime.isNull())
            qputenv("XDG_RUNTIME_DIR", previousRuntime);
    });
    ASSERT_FALSE(QFileInfo::exists(serviceFolder + QStringLiteral("/speechd.sock")));
    static std::atomic<int> forks{0};
    static const bool counting = [] { return pthread_atfork([] { ++forks; }, nullptr, nullptr) == 0; }();
    ASSERT_TRUE(counting);
    forks = 0;

    core->textToSpeak(QStringLiteral("Hello."), &owner);
    ASSERT_TRUE(TestSupport::runMainUntil([&] { return owner.states.size() >= 2; }, kWaitMs));
    EXPECT_EQ(owner.states, (std::vector<int>{1, 2}));
    EXPECT_TRUE(QFileInfo::exists(serviceFolder + QStringLiteral("/speechd.sock")));
    EXPECT_EQ(forks.load(), 0);
}

// Every opened book has a core of its own; the engine under them is made once
// in the process, off the main thread, and stays.
TEST_F(SpeechDispatcher, TheEngineIsMadeOnceOffTheMainThread)
{
    core->textToSpeak(QStringLiteral("Hello."), &owner);
    ASSERT_TRUE(TestSupport::runMainUntil([&] { return owner.states.size() >= 2; }, kWaitMs));
    core.reset();
    RecordingOwner next;
    core = std::make_unique<TTSCoreHandling>();
    core->textToSpeak(QStringLiteral("Hi."), &next);
    ASSERT_TRUE(TestSupport::runMainUntil([&] { return next.states.size() >= 2; }, kWaitMs));
    EXPECT_EQ(next.states, (std::vector<int>{1, 2}));
    EXPECT_EQ(::SpeechDispatcher::enginesMade(), 1);
    EXPECT_FALSE(::SpeechDispatcher::engineMadeOnMainThread());
    // Like every thread of the program, the speech thread is ready for a crash report.
    EXPECT_TRUE(::SpeechDispatcher::engineThreadReadyForCrashReports());
}

} // namespace
