// The read-aloud core over the recording synthesizer: what it asks of the
// synthesizer and which states its owner hears, for each sequence of uses.
// Each step's work on the main queue runs before the next step.
#include "core/reader/TTSCoreHandling.h"
#include "support/RecordingSpeech.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cctype>
#include <optional>
#include <string>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace {

// Keeps the states in their order of arrival. In the table below 1 follows a begin, 2 a stop or an
// end, and 3 an error or a missing engine.
struct RecordingOwner : TTSCoreOwnerDelegate
{
    void notifyTTSCoreState(int state) override { states.push_back(state); }
    std::vector<int> states;
};

struct Step
{
    // Text and NoText go through textToSpeak; Begin, Finish and Fail play the synthesizer's part;
    // Remember sets the stored text without asking for speech.
    enum Kind { Text, NoText, Stop, Begin, Finish, Fail, Remember } kind;
    QString text{};
};

struct CoreCase
{
    const char *name;
    bool engine;
    std::vector<Step> steps;
    std::vector<int> states;
    QStringList calls; // after the synthesizer's set-up
    // What strToSpeak() holds after the last step. It decides whether the next text counts as the
    // same one, which switches off, or as a new one.
    std::optional<QString> remembered;
    // The speech begins only at a Begin step (else as soon as it can).
    bool beginsByHand = false;
};

// The default voice at 130 words a minute on the -1…1 scale.
const QStringList kSetUp{QStringLiteral("voice:voice-b"), QStringLiteral("rate:-0.28")};

// The remembered text and the running speech are separate. In "the ended text again" the first A
// gives 1 and Finish gives 2 while A stays remembered; the second A then clears it and reports 2
// again, with no "stop" call because nothing is speaking.
const CoreCase kCases[] = {
    {"first use speaks with the default voice", true, {{Step::Text, u"A"_s}}, {1}, {u"speak:A"_s}, u"A"_s},
    {"the same text twice switches off",
     true,
     {{Step::Text, u"A"_s}, {Step::Text, u"A"_s}},
     {1, 2},
     {u"speak:A"_s, u"stop"_s},
     std::nullopt},
    {"another text stops, then speaks it",
     true,
     {{Step::Text, u"A"_s}, {Step::Text, u"B"_s}},
     {1, 2, 1},
     {u"speak:A"_s, u"stop"_s, u"speak:B"_s},
     u"B"_s},
    {"a remembered null counts as none",
     true,
     {{Step::Remember, u"null"_s}, {Step::Text, u"null"_s}},
     {1},
     {u"speak:null"_s},
     u"null"_s},
    {"a stop while silent still reports 2", true, {{Step::Stop}}, {2}, {}, std::nullopt},
    {"no text stops", true, {{Step::Text, u"A"_s}, {Step::NoText}}, {1, 2}, {u"speak:A"_s, u"stop"_s}, std::nullopt},
    {"an end by itself keeps the text", true, {{Step::Text, u"A"_s}, {Step::Finish}}, {1, 2}, {u"speak:A"_s}, u"A"_s},
    {"the ended text again only reports 2",
     true,
     {{Step::Text, u"A"_s}, {Step::Finish}, {Step::Text, u"A"_s}},
     {1, 2, 2},
     {u"speak:A"_s},
     std::nullopt},
    {"an error reports 3 and changes nothing",
     true,
     {{Step::Text, u"A"_s}, {Step::Fail}},
     {1, 3},
     {u"speak:A"_s},
     u"A"_s},
    {"no engine reports 3 only", false, {{Step::Text, u"A"_s}}, {3}, {}, u"A"_s},
    {"1 waits for the begin", true, {{Step::Text, u"A"_s}, {Step::Begin}}, {1}, {u"speak:A"_s}, u"A"_s, true},
    {"a speech stopped before its begin never reports 1",
     true,
     {{Step::Text, u"A"_s}, {Step::Stop}, {Step::Begin}},
     {2},
     {u"speak:A"_s, u"stop"_s},
     std::nullopt,
     true},
    {"another text before the first began: the second's begin only",
     true,
     {{Step::Text, u"A"_s}, {Step::Text, u"B"_s}, {Step::Begin}},
     {2, 1},
     {u"speak:A"_s, u"stop"_s, u"speak:B"_s},
     u"B"_s,
     true},
};

class ReadAloudCore : public ::testing::TestWithParam<CoreCase>
{
};

TEST_P(ReadAloudCore, StatesAndSpeech)
{
    const CoreCase &c = GetParam();
    RecordingSpeech speech;
    speech.available = c.engine;
    speech.beginsAtOnce = !c.beginsByHand;
    RecordingOwner owner;
    // Declared after the owner and the synthesizer, so the core is destroyed before them.
    TTSCoreHandling core;
    for (const Step &step : c.steps) {
        switch (step.kind) {
        case Step::Text:
            core.textToSpeak(step.text, &owner);
            break;
        case Step::NoText:
            core.textToSpeak(std::nullopt, &owner);
            break;
        case Step::Stop:
            // A text step passes the owner along, but stop() takes none. Without this line a case
            // that starts with Stop would have nobody to hear its 2.
            core.setTtsCoreOwnerDelegate(&owner);
            core.stop();
            break;
        case Step::Begin:
            speech.begin();
            break;
        case Step::Finish:
            speech.finish();
            break;
        case Step::Fail:
            speech.fail();
            break;
        case Step::Remember:
            core.setStrToSpeak(step.text);
            break;
        }
        TestSupport::processMainQueue();
    }
    EXPECT_EQ(owner.states, c.states);
    // The set-up calls are expected in each case, even where there is no engine and nothing is
    // spoken.
    EXPECT_EQ(speech.calls, kSetUp + c.calls);
    EXPECT_EQ(core.strToSpeak(), c.remembered);
}

// GoogleTest accepts only letters, digits and underscores in a parameter's name, so "no engine
// reports 3 only" becomes no_engine_reports_3_only. Two case names that differ only in punctuation
// would collide.
INSTANTIATE_TEST_SUITE_P(Table, ReadAloudCore, ::testing::ValuesIn(kCases), [](const auto &info) {
    std::string name;
    for (const char *p = info.param.name; *p; ++p)
        name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    return name;
});

} // namespace
