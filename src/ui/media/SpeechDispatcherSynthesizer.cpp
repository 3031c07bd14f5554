#include "ui/media/SpeechDispatcherSynthesizer.h"

#include "core/ui/UiServices.h"
#include "platform/CrashReporter.h"
#include "platform/MainQueue.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QLocale>
#include <QLoggingCategory>
#include <QThread>

#include <libspeechd.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <optional>

Q_LOGGING_CATEGORY(lcSpeech, "dodizi.ui.speech")

class SpeechEngineWorker;

namespace {

std::atomic<int> s_enginesMade{0};
std::atomic<bool> s_madeOnMainThread{false};
std::atomic<bool> s_madeOnPreparedThread{false};
std::atomic<int> s_speechesSent{0};
// libspeechd's callbacks carry no context: they reach the process's one worker.
std::atomic<SpeechEngineWorker *> s_listener{nullptr};

// Starts the session's speech-dispatcher as libspeechd would ("<SPEECHD_CMD> --spawn", a bare name found on the
// PATH; it returns once the service listens on its usual socket, or at once when it runs already) and waits for
// it. With posix_spawn: libspeechd starts it through a fork of this process, whose copy of the web engine's
// mappings held every other thread, the window's too, for about 100 ms: the page's "Starting…" came that much
// later. The child gets none of this process's descriptors, and its output goes nowhere.
bool startService()
{
    QByteArray command = qgetenv("SPEECHD_CMD");
    if (command.isEmpty())
        command = QByteArrayLiteral("/usr/bin/speech-dispatcher");
    char spawnFlag[] = "--spawn";
    char *const arguments[] = {command.data(), spawnFlag, nullptr};
    posix_spawn_file_actions_t actions;
    if (posix_spawn_file_actions_init(&actions) != 0)
        return false;
    for (const int descriptor : {0, 1, 2})
        posix_spawn_file_actions_addopen(&actions, descriptor, "/dev/null", descriptor == 0 ? O_RDONLY : O_WRONLY, 0);
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    pid_t child = 0;
    const int failed = posix_spawnp(&child, command.constData(), &actions, nullptr, arguments, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (failed != 0) {
        qCWarning(lcSpeech) << "speech-dispatcher not started:" << qt_error_string(failed);
        return false;
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return true;
}

} // namespace

// Lives on the speech thread: owns the connection to speech-dispatcher, says
// and cancels this program's messages, and turns the events of the message
// of the speech asked for into that speech's begin and end.
class SpeechEngineWorker final : public QObject
{
public:
    SpeechEngineWorker(std::weak_ptr<SpeechDispatcherService> service, const std::atomic<quint64> &latest)
        : m_service(std::move(service)), m_latest(latest)
    {
    }

    void say(quint64 speech, const QString &text);
    void stop();
    void setRate(double rate);
    void setVoice(const QString &name);
    // The connection goes (on its own thread) before the thread ends.
    void close();

private:
    bool engine();
    bool openConnection();
    void closeConnection();
    // Cancels this connection's messages (none of another program's).
    void cancel();
    // On libspeechd's event thread: handed to the speech thread, after the
    // spd_say that returned the message's number.
    static void heard(size_t message, size_t client, SPDNotificationType type);
    void event(size_t message, SPDNotificationType type);
    template <typename Event> void post(Event event);

    std::weak_ptr<SpeechDispatcherService> m_service;
    const std::atomic<quint64> &m_latest;
    SPDConnection *m_connection = nullptr;
    bool m_made = false;
    bool m_usable = false;
    QString m_error;
    std::optional<double> m_rate;
    QString m_voice;
    quint64 m_current = 0; // the speech said last, until its end or cut
    int m_message = -1;    // speech-dispatcher's number of m_current's message
    bool m_begun = false;
};

// The process's one engine on its speech thread, and the main thread's view
// of it: which synthesizers listen, the voices, whether it can speak.
class SpeechDispatcherService final : public std::enable_shared_from_this<SpeechDispatcherService>
{
public:
    static std::shared_ptr<SpeechDispatcherService> shared()
    {
        if (!s_shared) {
            s_shared = std::make_shared<SpeechDispatcherService>();
            s_shared->start();
            qAddPostRoutine(&SpeechDispatcherService::closeShared);
        }
        return s_shared;
    }

    quint64 say(const QString &text)
    {
        const quint64 speech = ++m_next;
        m_latest.store(speech);
        toWorker([speech, text](SpeechEngineWorker &worker) { worker.say(speech, text); });
        return speech;
    }
    void stop()
    {
        m_latest.store(0);
        toWorker([](SpeechEngineWorker &worker) { worker.stop(); });
    }
    void setRate(double rate)
    {
        toWorker([rate](SpeechEngineWorker &worker) { worker.setRate(rate); });
    }
    void setVoice(const QString &name)
    {
        toWorker([name](SpeechEngineWorker &worker) { worker.setVoice(name); });
    }
    bool usable() const { return m_usable; }

    void attach(SpeechDispatcherSynthesizer *synth) { m_synths.append(synth); }
    void detach(SpeechDispatcherSynthesizer *synth) { m_synths.removeAll(synth); }

    // On the main queue, from the speech thread.
    void engineMade(bool usable) { m_usable = usable; }
    void began(quint64 speech)
    {
        for (SpeechDispatcherSynthesizer *synth : QList(m_synths))
            synth->began(speech);
    }
    void ended(quint64 speech)
    {
        for (SpeechDispatcherSynthesizer *synth : QList(m_synths))
            synth->ended(speech);
    }
    void failed(quint64 speech, const QString &message)
    {
        for (SpeechDispatcherSynthesizer *synth : QList(m_synths))
            synth->failed(speech, message);
    }

private:
    void start()
    {
        m_thread = new QThread;
        m_thread->setObjectName(QStringLiteral("speech"));
        // As every thread of the program: ready for a crash report before it runs anything.
        QObject::connect(m_thread, &QThread::started, [] { CrashReporter::prepareThread(); });
        m_worker = new SpeechEngineWorker(weak_from_this(), m_latest);
        m_worker->moveToThread(m_thread);
        m_thread->start();
    }

    template <typename Command> void toWorker(Command command)
    {
        if (!m_worker)
            return;
        QMetaObject::invokeMethod(
            m_worker, [worker = m_worker, command] { command(*worker); }, Qt::QueuedConnection);
    }

    // At the application's end: this program's speech stops and the
    // connection is closed on its thread, which then ends. A thread still
    // connecting after a while is left to the process's exit rather than
    // hold it.
    static void closeShared()
    {
        if (!s_shared)
            return;
        std::shared_ptr<SpeechDispatcherService> service = std::move(s_shared);
        QThread *thread = std::exchange(service->m_thread, nullptr);
        SpeechEngineWorker *worker = std::exchange(service->m_worker, nullptr);
        QMetaObject::invokeMethod(
            worker,
            [worker] {
                worker->close();
                QThread::currentThread()->quit();
            },
            Qt::QueuedConnection);
        if (thread->wait(QDeadlineTimer(5000))) {
            delete worker;
            delete thread;
        } else {
            qCWarning(lcSpeech) << "the speech thread did not end in time";
        }
    }

    static inline std::shared_ptr<SpeechDispatcherService> s_shared;
    QThread *m_thread = nullptr;
    SpeechEngineWorker *m_worker = nullptr;
    std::atomic<quint64> m_latest{0};
    quint64 m_next = 0;
    bool m_usable = true;
    QList<SpeechDispatcherSynthesizer *> m_synths;
};

template <typename Event> void SpeechEngineWorker::post(Event event)
{
    MainQueue::async([service = m_service, event] {
        if (const std::shared_ptr<SpeechDispatcherService> alive = service.lock())
            event(*alive);
    });
}

bool SpeechEngineWorker::engine()
{
    if (m_made)
        return m_usable;
    m_made = true;
    s_enginesMade.fetch_add(1);
    s_madeOnMainThread.store(QThread::currentThread() == QCoreApplication::instance()->thread());
    s_madeOnPreparedThread.store(CrashReporter::threadIsPrepared());
    m_usable = openConnection();
    if (!m_usable)
        qCWarning(lcSpeech) << "speech-dispatcher unusable:" << m_error;
    post([usable = m_usable](SpeechDispatcherService &service) { service.engineMade(usable); });
    return m_usable;
}

bool SpeechEngineWorker::openConnection()
{
    char *error = nullptr;
    const auto open = [this, &error](bool autospawn) {
        std::free(std::exchange(error, nullptr));
        m_connection = spd_open2("dodizi", "read-aloud", nullptr, SPD_MODE_THREADED, nullptr, autospawn, &error);
    };
    // The address of the session's (SPEECHD_ADDRESS or the user's own); started when it is not running: the
    // user's own by us, another address by libspeechd, which starts it with the options it needs.
    if (qEnvironmentVariableIsEmpty("SPEECHD_ADDRESS")) {
        open(false);
        if (!m_connection && startService())
            open(false);
    } else {
        open(true);
    }
    if (!m_connection) {
        m_error = error ? QString::fromUtf8(error) : QStringLiteral("no connection to speech-dispatcher");
        std::free(error);
        return false;
    }
    s_listener.store(this);
    m_connection->callback_begin = &SpeechEngineWorker::heard;
    m_connection->callback_end = &SpeechEngineWorker::heard;
    m_connection->callback_cancel = &SpeechEngineWorker::heard;
    for (const SPDNotification kind : {SPD_BEGIN, SPD_END, SPD_CANCEL})
        spd_set_notification_on(m_connection, kind);
    char **modules = spd_list_modules(m_connection);
    const bool hasModule = modules && modules[0];
    free_spd_modules(modules);
    if (!hasModule) {
        m_error = QStringLiteral("no output module");
        return false;
    }
    // The system's language; speech-dispatcher picks its voice for it.
    const QStringList languages = QLocale::system().uiLanguages();
    if (!languages.isEmpty())
        spd_set_language(m_connection, languages.first().toUtf8().constData());
    if (m_rate)
        spd_set_voice_rate(m_connection, int(*m_rate * 100));
    if (!m_voice.isEmpty())
        spd_set_synthesis_voice(m_connection, m_voice.toUtf8().constData());
    return true;
}

void SpeechEngineWorker::closeConnection()
{
    if (!m_connection)
        return;
    s_listener.store(nullptr);
    // Joins libspeechd's event thread: no callback runs after it.
    spd_close(std::exchange(m_connection, nullptr));
}

void SpeechEngineWorker::close()
{
    cancel();
    closeConnection();
}

void SpeechEngineWorker::cancel()
{
    m_current = 0;
    m_message = -1;
    if (m_connection)
        spd_cancel(m_connection);
}

void SpeechEngineWorker::say(quint64 speech, const QString &text)
{
    const bool usable = engine();
    // Stopped or replaced meanwhile (while the engine was being made, as a
    // rule): never said, so never begun.
    if (speech != m_latest.load())
        return;
    if (!usable) {
        post([speech, error = m_error](SpeechDispatcherService &service) { service.failed(speech, error); });
        return;
    }
    // speech-dispatcher would queue the new message behind one of ours still
    // going on; that one's cancel names its own message, not this one.
    cancel();
    const QByteArray utf8 = text.toUtf8();
    int message = spd_say(m_connection, SPD_MESSAGE, utf8.constData());
    if (message < 0) {
        // The service ended since (a new session's, or its idle time-out
        // without a client): one new connection starts it again.
        qCInfo(lcSpeech) << "speech-dispatcher refused a speech: connecting again";
        closeConnection();
        if (openConnection())
            message = spd_say(m_connection, SPD_MESSAGE, utf8.constData());
    }
    if (message < 0) {
        post([speech](SpeechDispatcherService &service) {
            service.failed(speech, QStringLiteral("speech-dispatcher refused the speech"));
        });
        return;
    }
    s_speechesSent.fetch_add(1);
    m_current = speech;
    m_message = message;
    m_begun = false;
}

void SpeechEngineWorker::stop()
{
    if (m_usable)
        cancel();
}

void SpeechEngineWorker::setRate(double rate)
{
    m_rate = rate;
    if (m_usable)
        spd_set_voice_rate(m_connection, int(rate * 100));
}

void SpeechEngineWorker::setVoice(const QString &name)
{
    m_voice = name;
    if (m_usable && !name.isEmpty())
        spd_set_synthesis_voice(m_connection, name.toUtf8().constData());
}

void SpeechEngineWorker::heard(size_t message, size_t, SPDNotificationType type)
{
    SpeechEngineWorker *worker = s_listener.load();
    if (!worker)
        return;
    QMetaObject::invokeMethod(
        worker, [worker, message, type] { worker->event(message, type); }, Qt::QueuedConnection);
}

void SpeechEngineWorker::event(size_t message, SPDNotificationType type)
{
    // A message cut or replaced since is no concern of the speech asked for.
    if (!m_current || m_message < 0 || message != size_t(m_message))
        return;
    if (type == SPD_EVENT_BEGIN && !m_begun) {
        m_begun = true;
        post([speech = m_current](SpeechDispatcherService &service) { service.began(speech); });
    } else if (type == SPD_EVENT_END || type == SPD_EVENT_CANCEL) {
        // Cancelled by another program (before its begin, too): over all the same.
        m_message = -1;
        post([speech = std::exchange(m_current, 0)](SpeechDispatcherService &service) { service.ended(speech); });
    }
}

SpeechDispatcherSynthesizer::SpeechDispatcherSynthesizer() : m_service(SpeechDispatcherService::shared())
{
    m_service->attach(this);
}

SpeechDispatcherSynthesizer::~SpeechDispatcherSynthesizer()
{
    m_service->detach(this);
}

QStringList SpeechDispatcherSynthesizer::availableVoices() const
{
    return {};
}

QString SpeechDispatcherSynthesizer::defaultVoice() const
{
    return {};
}

void SpeechDispatcherSynthesizer::setVoice(const QString &name)
{
    m_service->setVoice(name);
}

void SpeechDispatcherSynthesizer::setRate(double rate)
{
    m_service->setRate(rate);
}

bool SpeechDispatcherSynthesizer::isAvailable() const
{
    return m_service->usable();
}

bool SpeechDispatcherSynthesizer::isSpeaking() const
{
    return m_speech != 0;
}

void SpeechDispatcherSynthesizer::startSpeaking(const QString &text)
{
    m_speech = m_service->say(text);
}

void SpeechDispatcherSynthesizer::stopSpeaking()
{
    m_speech = 0;
    m_service->stop();
}

void SpeechDispatcherSynthesizer::began(quint64 speech)
{
    if (speech == m_speech && onStarted)
        onStarted();
}

void SpeechDispatcherSynthesizer::ended(quint64 speech)
{
    if (speech != m_speech)
        return;
    m_speech = 0;
    if (onFinished)
        onFinished();
}

void SpeechDispatcherSynthesizer::failed(quint64 speech, const QString &message)
{
    if (speech != m_speech)
        return;
    m_speech = 0;
    if (onError)
        onError(message);
}

namespace {

class SpeechDispatcherPlatform final : public SpeechPlatform
{
public:
    std::unique_ptr<SpeechSynthesizer> makeSynthesizer() override
    {
        return std::make_unique<SpeechDispatcherSynthesizer>();
    }
};

} // namespace

void SpeechDispatcher::install()
{
    static SpeechDispatcherPlatform platform;
    UiServices::setSpeech(&platform);
}

int SpeechDispatcher::enginesMade()
{
    return s_enginesMade.load();
}

int SpeechDispatcher::speechesSent()
{
    return s_speechesSent.load();
}

bool SpeechDispatcher::engineMadeOnMainThread()
{
    return s_madeOnMainThread.load();
}

bool SpeechDispatcher::engineThreadReadyForCrashReports()
{
    return s_madeOnPreparedThread.load();
}
