#pragma once

#include "core/ui/SpeechSynthesizer.h"

#include <QStringList>

// A recording speech platform for tests: installed while it lives. Its
// synthesizers speak nothing; they record "voice:<id>", "rate:<-1…1, two
// decimals>", "speak:<text>" and "stop" (a stop only while speaking), and the
// test ends a speech (finish) or fails the engine (fail) by hand.
class RecordingSpeech final : public SpeechPlatform
{
public:
    RecordingSpeech();
    ~RecordingSpeech() override;

    std::unique_ptr<SpeechSynthesizer> makeSynthesizer() override;

    // The engine can speak (false: no engine or no voice).
    bool available = true;
    QStringList voices{QStringLiteral("voice-a"), QStringLiteral("voice-b")};
    QString defaultVoice = QStringLiteral("voice-b");
    QStringList calls;

    bool speaking() const;
    // The speech of the last synthesizer made runs to its end / the engine fails.
    void finish();
    void fail(const QString &message = QStringLiteral("engine failed"));

private:
    class Synthesizer;
    Synthesizer *m_last = nullptr;
    SpeechPlatform *m_previous;
};
