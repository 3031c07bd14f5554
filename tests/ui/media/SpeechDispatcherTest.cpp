// The real speech synthesizer (Qt TextToSpeech, engine "speechd") under the
// read-aloud core, where speech-dispatcher answers with a voice.
#include "core/reader/TTSCoreHandling.h"
#include "core/ui/SpeechSynthesizer.h"
#include "core/ui/UiServices.h"
#include "support/TestSupport.h"
#include "ui/media/SpeechDispatcherSynthesizer.h"

#include <QTextToSpeech>

#include <gtest/gtest.h>

#include <vector>

namespace {

struct RecordingOwner : TTSCoreOwnerDelegate
{
    void notifyTTSCoreState(int state) override { states.push_back(state); }
    std::vector<int> states;
};

class SpeechDispatcher : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!QTextToSpeech::availableEngines().contains(QStringLiteral("speechd")))
            GTEST_SKIP() << "no speechd engine plugin";
        previous = UiServices::speech();
        ::SpeechDispatcher::install();
        core = std::make_unique<TTSCoreHandling>();
        if (!core->synth() || !core->synth()->isAvailable())
            GTEST_SKIP() << "speech-dispatcher gives no voice";
        if (!speechIsHeard())
            GTEST_SKIP() << "speech-dispatcher cannot play a speech to its end here (no audio output)";
    }
    void TearDown() override
    {
        core.reset();
        UiServices::setSpeech(previous);
    }

    // A speech through the engine alone runs to its end (asked once).
    static bool speechIsHeard()
    {
        static const bool heard = probeSpeech();
        return heard;
    }
    static bool probeSpeech()
    {
        QTextToSpeech probe(QStringLiteral("speechd"));
        bool spoke = false;
        bool ended = false;
        QObject::connect(&probe, &QTextToSpeech::stateChanged, [&](QTextToSpeech::State state) {
            spoke = spoke || state == QTextToSpeech::Speaking;
            ended = ended || (spoke && state == QTextToSpeech::Ready);
        });
        probe.say(QStringLiteral("Hi."));
        return TestSupport::runMainUntil([&] { return ended; }, 10000);
    }

    // Waits until the synthesizer has been silent for the events that were
    // pending, so a late second report would be seen.
    void settle()
    {
        TestSupport::runMainUntil([&] { return !core->synth()->isSpeaking(); }, 20000);
        TestSupport::processMainQueue();
    }

    SpeechPlatform *previous = nullptr;
    std::unique_ptr<TTSCoreHandling> core;
    RecordingOwner owner;
};

TEST_F(SpeechDispatcher, ASpeechThatEndsReportsTwoOnce)
{
    core->textToSpeak(QStringLiteral("Hello."), &owner);
    ASSERT_TRUE(TestSupport::runMainUntil([&] { return owner.states.size() >= 2; }, 20000));
    settle();
    EXPECT_EQ(owner.states, (std::vector<int>{1, 2}));
}

TEST_F(SpeechDispatcher, AStopMidSpeechReportsTwoOnce)
{
    core->textToSpeak(QStringLiteral("This sentence is long enough to be cut off in the middle of its reading, "
                                     "well before it would come to its end by itself."),
                      &owner);
    ASSERT_TRUE(TestSupport::runMainUntil([&] { return core->synth()->isSpeaking(); }, 20000));
    core->stop();
    settle();
    EXPECT_EQ(owner.states, (std::vector<int>{1, 2}));
}

} // namespace
