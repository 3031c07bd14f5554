// The real speech synthesizer (Qt TextToSpeech, engine "speechd") under the
// read-aloud core, where speech-dispatcher answers with a voice and plays a
// speech to its end.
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
        if (!speechIsHeard())
            GTEST_SKIP() << "speech-dispatcher cannot play a speech to its end here (no voice or no audio output)";
        previous = UiServices::speech();
        ::SpeechDispatcher::install();
        core = std::make_unique<TTSCoreHandling>();
        ASSERT_NE(core->synth(), nullptr);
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

    // Qt's speechd engine hands every connection's begin, end and cancel to
    // every engine of the process: one of the test's own sees what
    // speech-dispatcher really does with the synthesizer's speeches.
    struct Witness
    {
        Witness()
        {
            QObject::connect(&speech, &QTextToSpeech::stateChanged, [this](QTextToSpeech::State state) {
                if (state == QTextToSpeech::Speaking)
                    ++begins;
                else if (state == QTextToSpeech::Ready && begins > 0)
                    ++silences;
            });
        }
        QTextToSpeech speech{QStringLiteral("speechd")};
        int begins = 0;
        int silences = 0; // after a begin
    };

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

const QString kLong = QStringLiteral("This sentence is long enough to be cut off in the middle of its reading, "
                                     "well before it would come to its end by itself.");

TEST_F(SpeechDispatcher, AStopMidSpeechReportsTwoOnce)
{
    core->textToSpeak(kLong, &owner);
    ASSERT_TRUE(TestSupport::runMainUntil([&] { return owner.states == std::vector<int>{1}; }, 20000));
    core->stop();
    settle();
    EXPECT_EQ(owner.states, (std::vector<int>{1, 2}));
}

// A page turned while reading aloud: the first speech is cut and the next
// one spoken; the cut one's cancel, which speech-dispatcher sends after the
// next one was asked for, is no end of the next one.
TEST_F(SpeechDispatcher, ANewTextWhileSpeakingIsSpokenUntilItsOwnEnd)
{
    Witness witness;
    core->textToSpeak(kLong, &owner);
    ASSERT_TRUE(
        TestSupport::runMainUntil([&] { return witness.begins >= 1 && owner.states == std::vector<int>{1}; }, 20000));
    core->textToSpeak(QStringLiteral("Gulls."), &owner);
    // The first one's cancel, then the second one's begin and end.
    ASSERT_TRUE(TestSupport::runMainUntil([&] { return witness.silences >= 2; }, 20000));
    ASSERT_TRUE(TestSupport::runMainUntil([&] { return owner.states.size() >= 4; }, 20000));
    settle();
    EXPECT_EQ(owner.states, (std::vector<int>{1, 2, 1, 2}));
    EXPECT_EQ(witness.begins, 2);
}

// Every opened book has a core of its own; the engine under them is made once
// in the process, off the main thread, and stays.
TEST_F(SpeechDispatcher, TheEngineIsMadeOnceOffTheMainThread)
{
    core->textToSpeak(QStringLiteral("Hello."), &owner);
    ASSERT_TRUE(TestSupport::runMainUntil([&] { return owner.states.size() >= 2; }, 20000));
    core.reset();
    RecordingOwner next;
    core = std::make_unique<TTSCoreHandling>();
    core->textToSpeak(QStringLiteral("Hi."), &next);
    ASSERT_TRUE(TestSupport::runMainUntil([&] { return next.states.size() >= 2; }, 20000));
    EXPECT_EQ(next.states, (std::vector<int>{1, 2}));
    EXPECT_EQ(::SpeechDispatcher::enginesMade(), 1);
    EXPECT_FALSE(::SpeechDispatcher::engineMadeOnMainThread());
    // Like every thread of the program, the speech thread is ready for a crash report.
    EXPECT_TRUE(::SpeechDispatcher::engineThreadReadyForCrashReports());
}

} // namespace
