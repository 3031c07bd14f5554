/*
 * Stands in for the speech platform and logs what its synthesizers are told to do, in one list
 * shared by all of them. The recorder steers only the synthesizer made last, through m_last, and
 * does nothing when that one is gone. Asking for a speech, its beginning and its end are separate
 * steps, so a test can act between them.
 */
#include "support/RecordingSpeech.h"

#include "core/ui/UiServices.h"
#include "platform/MainQueue.h"

#include <memory>

class RecordingSpeech::Synthesizer final : public SpeechSynthesizer
{
public:
    Synthesizer(RecordingSpeech &owner) : m_owner(owner) {}
    ~Synthesizer() override
    {
        // An older synthesizer may go after a newer one was made; it must not clear the pointer to
        // the newer one.
        if (m_owner.m_last == this)
            m_owner.m_last = nullptr;
    }
    QStringList availableVoices() const override { return m_owner.voices; }
    QString defaultVoice() const override { return m_owner.defaultVoice; }
    void setVoice(const QString &voice) override { m_owner.calls << QStringLiteral("voice:") + voice; }
    void setRate(double rate) override { m_owner.calls << QStringLiteral("rate:") + QString::number(rate, 'f', 2); }
    bool isAvailable() const override { return m_owner.available; }
    bool isSpeaking() const override { return speaking; }
    void startSpeaking(const QString &text) override
    {
        m_owner.calls << QStringLiteral("speak:") + text;
        speaking = true;
        begun = false;
        ++speech;
        if (m_owner.beginsAtOnce) {
            // The task may run after the synthesizer is gone or after another speech was asked
            // for. With speak, stop, speak, the first task carries 1 while speech is 2 and is
            // dropped; the second begins the speech.
            MainQueue::async([alive = std::weak_ptr<bool>(m_alive), this, asked = speech] {
                if (alive.lock() && speech == asked)
                    begin();
            });
        }
    }
    void stopSpeaking() override
    {
        if (speaking)
            m_owner.calls << QStringLiteral("stop");
        speaking = false;
    }
    void begin()
    {
        // A stopped speech doesn't begin, and one speech reports its start once even if the queued
        // task and the test both call this.
        if (!speaking || begun)
            return;
        begun = true;
        if (onStarted)
            onStarted();
    }

    bool speaking = false;
    bool begun = false;
    int speech = 0;

private:
    // The recorder has to outlive its synthesizers: even their destructor reads it.
    RecordingSpeech &m_owner;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

RecordingSpeech::RecordingSpeech() : m_previous(UiServices::speech())
{
    UiServices::setSpeech(this);
}

RecordingSpeech::~RecordingSpeech()
{
    UiServices::setSpeech(m_previous);
}

std::unique_ptr<SpeechSynthesizer> RecordingSpeech::makeSynthesizer()
{
    auto synthesizer = std::make_unique<Synthesizer>(*this);
    m_last = synthesizer.get();
    return synthesizer;
}

bool RecordingSpeech::speaking() const
{
    return m_last && m_last->speaking;
}

void RecordingSpeech::begin()
{
    if (m_last)
        m_last->begin();
}

void RecordingSpeech::finish()
{
    if (!m_last)
        return;
    // Cleared before the handler runs, so a next speech started from within onFinished stays
    // marked as speaking.
    m_last->speaking = false;
    if (m_last->onFinished)
        m_last->onFinished();
}

void RecordingSpeech::fail(const QString &message)
{
    if (m_last && m_last->onError)
        m_last->onError(message);
}
