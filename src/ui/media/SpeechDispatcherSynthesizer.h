#pragma once

#include "core/ui/SpeechSynthesizer.h"

#include <QObject>
#include <QPointer>
#include <QTextToSpeech>

// The speech synthesizer on Qt TextToSpeech with the "speechd" engine
// (speech-dispatcher). Qt reports one Ready after a stop too; that one is not
// an end of speech, so a stop is reported once, by the core.
class SpeechDispatcherSynthesizer final : public QObject, public SpeechSynthesizer
{
public:
    explicit SpeechDispatcherSynthesizer(const QString &engine = QStringLiteral("speechd"));

    QStringList availableVoices() const override;
    QString defaultVoice() const override;
    void setVoice(const QString &voice) override;
    void setRate(double rate) override;
    bool isAvailable() const override;
    bool isSpeaking() const override;
    void startSpeaking(const QString &text) override;
    void stopSpeaking() override;

private:
    void stateChanged(QTextToSpeech::State state);

    QTextToSpeech *m_speech;
    QTextToSpeech::State m_lastState;
    bool m_stopping = false;
};

// Installs the synthesizers above (UiServices::setSpeech).
namespace SpeechDispatcher {
void install();
}
