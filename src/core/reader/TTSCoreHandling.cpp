#include "core/reader/TTSCoreHandling.h"

#include "core/ui/SpeechSynthesizer.h"
#include "core/ui/UiServices.h"
#include "core/util/Validity.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcReadAloud, "dodizi.reader.speech")

TTSCoreHandling::TTSCoreHandling() = default;

TTSCoreHandling::~TTSCoreHandling()
{
    // Nothing may call back into a core that is gone.
    if (m_synth) {
        m_synth->onStarted = nullptr;
        m_synth->onFinished = nullptr;
        m_synth->onError = nullptr;
        m_synth->stopSpeaking();
    }
}

SpeechSynthesizer *TTSCoreHandling::synth()
{
    if (m_synthMade)
        return m_synth.get();
    m_synthMade = true;
    SpeechPlatform *platform = UiServices::speech();
    if (!platform) {
        qCWarning(lcReadAloud) << "no speech synthesizer installed";
        return nullptr;
    }
    m_synth = platform->makeSynthesizer();
    if (!m_synth)
        return nullptr;
    // No named voice is looked for: the engine's default speaks.
    const QString voice = m_synth->defaultVoice();
    if (!voice.isEmpty())
        m_synth->setVoice(voice);
    m_synth->setRate(SpeechRate::forWordsPerMinute(kWordsPerMinute));
    m_synth->onStarted = [this] { report(1); };
    m_synth->onFinished = [this] { report(2); };
    m_synth->onError = [this](const QString &message) {
        qCWarning(lcReadAloud) << "speech failed:" << message;
        report(3);
    };
    return m_synth.get();
}

void TTSCoreHandling::textToSpeak(const std::optional<QString> &text, TTSCoreOwnerDelegate *owner)
{
    m_owner = owner;
    if (!text) {
        m_strToSpeak.reset();
        stop();
    } else if (!Validity::isStringValid(m_strToSpeak)) {
        m_strToSpeak = text;
        speakWithUpdatedString();
    } else if (*m_strToSpeak == *text) {
        m_strToSpeak.reset();
        stop();
    } else {
        stop();
        m_strToSpeak = text;
        speakWithUpdatedString();
    }
}

void TTSCoreHandling::speakWithUpdatedString()
{
    SpeechSynthesizer *synthesizer = synth();
    // Without an engine nothing will ever begin or end the speech: the page's
    // button must come back all the same.
    if (!synthesizer || !synthesizer->isAvailable()) {
        qCWarning(lcReadAloud) << "no speech engine or voice: nothing is spoken";
        report(3);
        return;
    }
    // State 1 comes with the begin: until the engine speaks, the page shows
    // that it is starting.
    synthesizer->startSpeaking(m_strToSpeak.value_or(QString()));
}

void TTSCoreHandling::stop()
{
    if (SpeechSynthesizer *synthesizer = synth())
        synthesizer->stopSpeaking();
    m_strToSpeak.reset();
    report(2);
}

void TTSCoreHandling::report(int state)
{
    if (m_owner)
        m_owner->notifyTTSCoreState(state);
}
