#pragma once

#include "core/ui/SpeechSynthesizer.h"

#include <QStringList>

// A recording speech platform for tests: installed while it lives. Its
// synthesizers speak nothing; they record "voice:<id>", "rate:<-1…1, two
// decimals>", "speak:<text>" and "stop" (a stop only while speaking). A speech
// begins on the main queue after it was asked for (or, with beginsAtOnce
// false, when the test calls begin), and the test ends it (finish) or fails
// the engine (fail) by hand.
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
    bool beginsAtOnce = true;

    // A speech was asked for and not stopped or ended (begun or not).
    bool speaking() const;
    // The speech of the last synthesizer made begins / runs to its end / the
    // engine fails.
    void begin();
    void finish();
    void fail(const QString &message = QStringLiteral("engine failed"));

private:
    class Synthesizer;
    Synthesizer *m_last = nullptr;
    SpeechPlatform *m_previous;
};
