#pragma once

#include "core/ui/SpeechSynthesizer.h"

#include <QObject>
#include <QStringList>

#include <memory>

class SpeechDispatcherService;

// The speech synthesizer on speech-dispatcher, through its client library.
// speech-dispatcher is one service for every program of the session (a
// screen reader among them): this program's stop cancels its own messages
// only, and every begin, end and cancel it hears names the message it
// concerns, so a speech that another program cancels, before its begin too,
// still ends here. Connecting may start speech-dispatcher (seconds): the
// process has one connection, made on first use on a speech thread of its own
// and kept; this object is the main thread's end of it: each command is
// posted to the speech thread, and the begin, end and failure of the speech it
// asked for come back on the main queue. Main thread only.
class SpeechDispatcherSynthesizer final : public QObject, public SpeechSynthesizer
{
public:
    SpeechDispatcherSynthesizer();
    ~SpeechDispatcherSynthesizer() override;

    // speech-dispatcher's voice for the system's language speaks: the voices
    // are not listed (espeak-ng alone has thousands, seconds to list), so
    // these are empty.
    QStringList availableVoices() const override;
    QString defaultVoice() const override;
    void setVoice(const QString &voice) override;
    void setRate(double rate) override;
    // True until the engine is known to have no connection or no output module.
    bool isAvailable() const override;
    // From the start asked for until its end, failure or stop.
    bool isSpeaking() const override;
    void startSpeaking(const QString &text) override;
    // Also when this side knows of no speech: whatever this connection plays
    // stops (other programs' speech goes on).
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
// main thread, whether its thread was ready for crash reports, and the
// speeches handed to speech-dispatcher so far (for tests).
int enginesMade();
int speechesSent();
bool engineMadeOnMainThread();
bool engineThreadReadyForCrashReports();
} // namespace SpeechDispatcher
