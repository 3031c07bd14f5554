#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

// The platform's speech synthesizer as read-aloud needs it. The widget layer
// installs the real one (UiServices::setSpeech); tests install a recording
// one. Everything runs on the main thread, and the callbacks are never made
// from inside startSpeaking or stopSpeaking. The engine may take seconds to
// begin a speech (the first time in a process as a rule): the asking returns
// at once, and the begin comes later.
class SpeechSynthesizer
{
public:
    virtual ~SpeechSynthesizer() = default;

    // Identifiers of the installed voices and the one used by default.
    virtual QStringList availableVoices() const = 0;
    virtual QString defaultVoice() const = 0;
    virtual void setVoice(const QString &voice) = 0;
    // -1 (slowest) to 1 (fastest); 0 is the engine's normal speed.
    virtual void setRate(double rate) = 0;
    // False when no engine or no voice can speak (nothing would be heard).
    virtual bool isAvailable() const = 0;
    // From startSpeaking until the speech ends, fails or is stopped.
    virtual bool isSpeaking() const = 0;
    // Returns at once; the speech runs on its own.
    virtual void startSpeaking(const QString &text) = 0;
    // Silences it at once, also a speech asked for that has not begun yet. A
    // speech cut off this way is not reported as begun or ended any more.
    virtual void stopSpeaking() = 0;

    // The speech asked for is heard now; it ran to its end; the engine failed.
    std::function<void()> onStarted;
    std::function<void()> onFinished;
    std::function<void(const QString &message)> onError;
};

// Makes synthesizers.
class SpeechPlatform
{
public:
    virtual ~SpeechPlatform() = default;
    virtual std::unique_ptr<SpeechSynthesizer> makeSynthesizer() = 0;
};

namespace SpeechRate {
// The engine's normal speed, in words a minute, at rate 0.
inline constexpr double kNormalWordsPerMinute = 180.0;
// A speed in words a minute on the -1…1 scale, clamped.
double forWordsPerMinute(double wordsPerMinute);
} // namespace SpeechRate
