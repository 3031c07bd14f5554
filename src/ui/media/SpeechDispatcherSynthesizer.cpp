#include "ui/media/SpeechDispatcherSynthesizer.h"

#include "core/ui/UiServices.h"

#include <QLoggingCategory>
#include <QVoice>

Q_LOGGING_CATEGORY(lcSpeech, "dodizi.ui.speech")

SpeechDispatcherSynthesizer::SpeechDispatcherSynthesizer(const QString &engine)
    : m_speech(new QTextToSpeech(engine, this)), m_lastState(m_speech->state())
{
    connect(m_speech, &QTextToSpeech::stateChanged, this, [this](QTextToSpeech::State state) { stateChanged(state); });
    if (m_speech->state() == QTextToSpeech::Error)
        qCWarning(lcSpeech) << "speech engine" << engine << "unusable:" << m_speech->errorString();
}

QStringList SpeechDispatcherSynthesizer::availableVoices() const
{
    QStringList names;
    for (const QVoice &voice : m_speech->availableVoices())
        names << voice.name();
    return names;
}

QString SpeechDispatcherSynthesizer::defaultVoice() const
{
    return m_speech->voice().name();
}

void SpeechDispatcherSynthesizer::setVoice(const QString &name)
{
    for (const QVoice &voice : m_speech->availableVoices()) {
        if (voice.name() == name) {
            m_speech->setVoice(voice);
            return;
        }
    }
}

void SpeechDispatcherSynthesizer::setRate(double rate)
{
    m_speech->setRate(rate);
}

bool SpeechDispatcherSynthesizer::isAvailable() const
{
    return m_speech->state() != QTextToSpeech::Error && !m_speech->availableVoices().isEmpty();
}

bool SpeechDispatcherSynthesizer::isSpeaking() const
{
    return m_speech->state() == QTextToSpeech::Speaking;
}

void SpeechDispatcherSynthesizer::startSpeaking(const QString &text)
{
    m_stopping = false;
    m_speech->say(text);
}

void SpeechDispatcherSynthesizer::stopSpeaking()
{
    const QTextToSpeech::State state = m_speech->state();
    if (state != QTextToSpeech::Speaking && state != QTextToSpeech::Paused)
        return;
    m_stopping = true;
    m_speech->stop();
}

void SpeechDispatcherSynthesizer::stateChanged(QTextToSpeech::State state)
{
    const QTextToSpeech::State previous = m_lastState;
    m_lastState = state;
    if (state == QTextToSpeech::Error) {
        m_stopping = false;
        if (onError)
            onError(m_speech->errorString());
        return;
    }
    if (state != QTextToSpeech::Ready || previous == QTextToSpeech::Ready)
        return;
    // The Ready that follows our own stop is no end of speech.
    if (m_stopping) {
        m_stopping = false;
        return;
    }
    if (onFinished)
        onFinished();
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
