#include "ui/media/SpeechDispatcherSynthesizer.h"

#include "core/ui/UiServices.h"
#include "platform/CrashReporter.h"
#include "platform/MainQueue.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QLoggingCategory>
#include <QTextToSpeech>
#include <QThread>
#include <QVoice>

#include <atomic>
#include <optional>

Q_LOGGING_CATEGORY(lcSpeech, "dodizi.ui.speech")

namespace {

const QString kEngine = QStringLiteral("speechd");
std::atomic<int> s_enginesMade{0};
std::atomic<bool> s_madeOnMainThread{false};
std::atomic<bool> s_madeOnPreparedThread{false};

} // namespace

// Lives on the speech thread: owns the engine and tells which speech each of
// its states belongs to. Qt's engine reports speech-dispatcher's begin, end
// and cancel as bare states, with no word of which speech they concern, and a
// cancel that comes after the next speech was asked for must not read as that
// one's end.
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
    // The engine goes (its own thread's object) before the thread ends.
    void close() { m_speech.reset(); }

private:
    bool engine();
    // Delivers the engine's states queued so far to stateChanged, so they are
    // counted for the speech they came in.
    void flush() { QCoreApplication::sendPostedEvents(m_speech.get(), QEvent::MetaCall); }
    void cut();
    void stateChanged(QTextToSpeech::State state);
    template <typename Event> void post(Event event);

    std::weak_ptr<SpeechDispatcherService> m_service;
    const std::atomic<quint64> &m_latest;
    std::unique_ptr<QTextToSpeech> m_speech;
    bool m_made = false;
    bool m_usable = false;
    QString m_error;
    std::optional<double> m_rate;
    QString m_voice;
    quint64 m_current = 0; // the speech said last, until its end or cut
    bool m_begun = false;
    bool m_skipToReady = false; // the cut speech's cancel is still to come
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
    const QStringList &voices() const { return m_voices; }
    const QString &defaultVoice() const { return m_defaultVoice; }

    void attach(SpeechDispatcherSynthesizer *synth) { m_synths.append(synth); }
    void detach(SpeechDispatcherSynthesizer *synth) { m_synths.removeAll(synth); }

    // On the main queue, from the speech thread.
    void engineMade(bool usable, const QStringList &voices, const QString &defaultVoice)
    {
        m_usable = usable;
        m_voices = voices;
        m_defaultVoice = defaultVoice;
    }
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

    // At the application's end: the engine is dropped on its thread, which
    // then ends. A thread still making the engine after a while is left to
    // the process's exit rather than hold it.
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
    QStringList m_voices;
    QString m_defaultVoice;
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
    QStringList voices;
    QString defaultVoice;
    if (!QTextToSpeech::availableEngines().contains(kEngine)) {
        m_error = QStringLiteral("no speech-dispatcher engine installed");
    } else {
        m_speech = std::make_unique<QTextToSpeech>(kEngine);
        QObject::connect(m_speech.get(), &QTextToSpeech::stateChanged, this,
                         [this](QTextToSpeech::State state) { stateChanged(state); });
        for (const QVoice &voice : m_speech->availableVoices())
            voices << voice.name();
        defaultVoice = m_speech->voice().name();
        m_usable = m_speech->state() != QTextToSpeech::Error && !voices.isEmpty();
        m_error = m_speech->state() == QTextToSpeech::Error ? m_speech->errorString() : QStringLiteral("no voice");
    }
    if (!m_usable) {
        qCWarning(lcSpeech) << "speech engine" << kEngine << "unusable:" << m_error;
    } else {
        if (m_rate)
            m_speech->setRate(*m_rate);
        setVoice(m_voice);
    }
    post([usable = m_usable, voices, defaultVoice](SpeechDispatcherService &service) {
        service.engineMade(usable, voices, defaultVoice);
    });
    return m_usable;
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
    flush();
    // Qt's engine cancels a speech going on itself; its cancel is not this one's end.
    if (m_speech->state() == QTextToSpeech::Speaking || m_speech->state() == QTextToSpeech::Paused)
        cut();
    m_current = speech;
    m_begun = false;
    m_speech->say(text);
}

void SpeechEngineWorker::stop()
{
    if (m_usable)
        cut();
}

void SpeechEngineWorker::cut()
{
    flush();
    m_current = 0;
    // Always: a speech asked for whose begin has not come yet is cancelled as well.
    m_speech->stop();
    // The cancel's reply came after every event speech-dispatcher sent before
    // it: a speech that had begun is Speaking here, and its cancel still to come.
    flush();
    m_skipToReady = m_speech->state() == QTextToSpeech::Speaking || m_speech->state() == QTextToSpeech::Paused;
}

void SpeechEngineWorker::setRate(double rate)
{
    m_rate = rate;
    if (m_usable)
        m_speech->setRate(rate);
}

void SpeechEngineWorker::setVoice(const QString &name)
{
    m_voice = name;
    if (!m_usable || name.isEmpty())
        return;
    for (const QVoice &voice : m_speech->availableVoices()) {
        if (voice.name() == name) {
            m_speech->setVoice(voice);
            return;
        }
    }
}

void SpeechEngineWorker::stateChanged(QTextToSpeech::State state)
{
    if (state == QTextToSpeech::Error) {
        if (const quint64 speech = std::exchange(m_current, 0))
            post([speech, error = m_speech->errorString()](SpeechDispatcherService &service) {
                service.failed(speech, error);
            });
        return;
    }
    if (m_skipToReady) {
        m_skipToReady = state != QTextToSpeech::Ready;
        return;
    }
    if (!m_current)
        return;
    if (state == QTextToSpeech::Speaking && !m_begun) {
        m_begun = true;
        post([speech = m_current](SpeechDispatcherService &service) { service.began(speech); });
    } else if (state == QTextToSpeech::Ready && m_begun) {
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
    return m_service->voices();
}

QString SpeechDispatcherSynthesizer::defaultVoice() const
{
    return m_service->defaultVoice();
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

bool SpeechDispatcher::engineMadeOnMainThread()
{
    return s_madeOnMainThread.load();
}

bool SpeechDispatcher::engineThreadReadyForCrashReports()
{
    return s_madeOnPreparedThread.load();
}
