#pragma once

#include "core/ui/SpeechSynthesizer.h"

#include <QObject>
#include <QStringList>

#include <memory>

class SpeechDispatcherService;

// The speech synthesizer on Qt TextToSpeech with the "speechd" engine
// (speech-dispatcher). Making that engine connects to speech-dispatcher,
// starting it when it is not running, and lists every voice of every module:
// seconds, during which nothing else may run on its thread. So the process
// has one engine, made on first use on a speech thread of its own and kept;
// this object is the main thread's end of it: each command is posted to the
// speech thread, and the begin, end and failure of the speech it asked for
// come back on the main queue. Main thread only.
class SpeechDispatcherSynthesizer final : public QObject, public SpeechSynthesizer
{
public:
    SpeechDispatcherSynthesizer();
    ~SpeechDispatcherSynthesizer() override;

    // Empty until the engine is made.
    QStringList availableVoices() const override;
    QString defaultVoice() const override;
    void setVoice(const QString &voice) override;
    void setRate(double rate) override;
    // True until the engine is known to have no connection or no voice.
    bool isAvailable() const override;
    // From the start asked for until its end, failure or stop.
    bool isSpeaking() const override;
    void startSpeaking(const QString &text) override;
    // Also when this side knows of no speech: whatever the engine plays stops.
    void stopSpeaking() override;

private:
    friend class SpeechDispatcherService;
    void began(quint64 speech);
    void ended(quint64 speech);
    void failed(quint64 speech, const QString &message);

    std::shared_ptr<SpeechDispatcherService> m_service;
    quint64 m_speech = 0; // the speech asked for, until it ends, fails or is stopped
};

// Installs the synthesizers above (UiServices::setSpeech).
namespace SpeechDispatcher {
void install();
// Engines made in this process so far, whether the last one was made on the
// main thread, and whether its thread was ready for crash reports (for tests).
int enginesMade();
bool engineMadeOnMainThread();
bool engineThreadReadyForCrashReports();
} // namespace SpeechDispatcher
