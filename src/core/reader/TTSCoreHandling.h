#pragma once

#include <QJsonValue>
#include <QString>

#include <memory>
#include <optional>

class SpeechSynthesizer;

// The owner of a read-aloud core (the reader screen): receives its states.
class TTSCoreOwnerDelegate
{
public:
    virtual ~TTSCoreOwnerDelegate() = default;
    // 1: the speech asked for began; 2: stopped or ended; 3: the engine
    // failed (or there is none).
    virtual void notifyTTSCoreState(int state) = 0;
};

// The read-aloud core: one synthesizer, the text being spoken, and the
// decision, for each text given, whether to start, restart or stop. Main
// thread only.
class TTSCoreHandling
{
public:
    static constexpr double kWordsPerMinute = 130;

    TTSCoreHandling();
    ~TTSCoreHandling();
    TTSCoreHandling(const TTSCoreHandling &) = delete;
    TTSCoreHandling &operator=(const TTSCoreHandling &) = delete;

    // Made on first read with the default voice at 130 words a minute; none
    // when no speech platform is installed.
    SpeechSynthesizer *synth();

    // The owner becomes owner (not kept alive: it owns the core). No text:
    // stop. No valid text remembered: speak text. The remembered text again:
    // stop (a second press switches off). Another text: stop, then speak it.
    void textToSpeak(const std::optional<QString> &text, TTSCoreOwnerDelegate *owner);
    // Asks for the remembered text to be spoken: 1 follows when it begins.
    // Without an engine that can speak, reports 3 and nothing is heard.
    void speakWithUpdatedString();
    // Silences the synthesizer, forgets the text and reports 2 (also when
    // nothing was being spoken).
    void stop();

    const std::optional<QString> &strToSpeak() const { return m_strToSpeak; }
    void setStrToSpeak(const std::optional<QString> &text) { m_strToSpeak = text; }
    // The page's last request; its "source" goes back with every state.
    const QJsonValue &objToSpeak() const { return m_objToSpeak; }
    void setObjToSpeak(const QJsonValue &value) { m_objToSpeak = value; }
    TTSCoreOwnerDelegate *ttsCoreOwnerDelegate() const { return m_owner; }
    void setTtsCoreOwnerDelegate(TTSCoreOwnerDelegate *owner) { m_owner = owner; }

private:
    void report(int state);

    std::optional<QString> m_strToSpeak;
    QJsonValue m_objToSpeak{QJsonValue::Undefined};
    std::unique_ptr<SpeechSynthesizer> m_synth;
    bool m_synthMade = false;
    TTSCoreOwnerDelegate *m_owner = nullptr;
};
