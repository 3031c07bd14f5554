// The reader's read-aloud commands through the bridge, over the recording
// synthesizer: for each sequence of page commands, synthesizer events and the
// close, what is spoken and the exact page calls that follow. A speech begins
// on the main queue after the command that asked for it, unless the case
// begins it by hand.
#include "core/reader/ReaderBridge.h"
#include "core/util/LocalizedStrings.h"
#include "support/ReaderBridgeDoubles.h"
#include "support/RecordingSpeech.h"
#include "support/RecordingUi.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cctype>
#include <memory>
#include <string>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace {

struct SpeechStep
{
    enum Kind {
        Play,   // "PlaySpeech" with data
        Stop,   // "StopSpeech" with data
        Begin,  // the speech asked for begins (by hand)
        Finish, // the speech runs to its end
        Fail,   // the engine reports an error
        Close,  // the screen's close
        Gone,   // the screen and its bridge are destroyed
    } kind;
    const char *data = nullptr;
};

struct SpeechCase
{
    const char *name;
    std::vector<SpeechStep> steps;
    QStringList spoken; // the synthesizer's "speak:" and "stop" calls
    // "function json" of each page call, in order; "alert" for the invalid
    // selection alert.
    QStringList page;
    bool beginsByHand = false;
};

const char *kA7 = R"({"text":"A","source":7})";
const char *kA8 = R"({"text":"A","source":8})";
const char *kB9 = R"({"text":"B","source":9})";

QString play(const char *source)
{
    return u"playSpeaker {\"object\":{\"code\":\"200\",\"diagMessage\":\"Success\"%1}}"_s.arg(
        source ? u",\"source\":"_s + QString::fromUtf8(source) : QString());
}

QString stop(const char *source)
{
    return u"stopSpeaker {\"object\":{\"code\":\"200\",\"diagMessage\":\"Success\"%1}}"_s.arg(
        source ? u",\"source\":"_s + QString::fromUtf8(source) : QString());
}

const SpeechCase kSpeechCases[] = {
    {"first request speaks with source 7", {{SpeechStep::Play, kA7}}, {u"speak:A"_s}, {play("7")}},
    {"the same text while speaking restarts it",
     {{SpeechStep::Play, kA7}, {SpeechStep::Play, kA8}},
     {u"speak:A"_s, u"stop"_s, u"speak:A"_s},
     {play("7"), stop("7"), play("8")}},
    {"another text while speaking",
     {{SpeechStep::Play, kA7}, {SpeechStep::Play, kB9}},
     {u"speak:A"_s, u"stop"_s, u"speak:B"_s},
     {play("7"), stop("7"), play("9")}},
    {"the ended text again only stops, then speaks",
     {{SpeechStep::Play, kA7}, {SpeechStep::Finish}, {SpeechStep::Play, kA8}, {SpeechStep::Play, kA8}},
     {u"speak:A"_s, u"speak:A"_s},
     {play("7"), stop("7"), stop("8"), play("8")}},
    {"another text after the end",
     {{SpeechStep::Play, kA7}, {SpeechStep::Finish}, {SpeechStep::Play, kB9}},
     {u"speak:A"_s, u"speak:B"_s},
     {play("7"), stop("7"), stop("9"), play("9")}},
    {"stop with a source, then the same text speaks",
     {{SpeechStep::Play, kA8}, {SpeechStep::Stop, R"({"source":7})"}, {SpeechStep::Play, kA8}},
     {u"speak:A"_s, u"stop"_s, u"speak:A"_s},
     {play("8"), stop("7"), play("8")}},
    {"stop data that do not parse carry no source",
     {{SpeechStep::Play, kA7}, {SpeechStep::Stop, "not json"}},
     {u"speak:A"_s, u"stop"_s},
     {play("7"), stop(nullptr)}},
    {"stop data of another kind carry no source",
     {{SpeechStep::Play, kA7}, {SpeechStep::Stop, "[7]"}},
     {u"speak:A"_s, u"stop"_s},
     {play("7"), stop(nullptr)}},
    {"stop before any request does nothing", {{SpeechStep::Stop, R"({"source":7})"}}, {}, {}},
    {"a JSON array shows the alert and speaks nothing", {{SpeechStep::Play, R"([{"text":"A"}])"}}, {}, {u"alert"_s}},
    {"an array while speaking leaves the speech alone",
     {{SpeechStep::Play, kA7}, {SpeechStep::Play, "[]"}},
     {u"speak:A"_s},
     {play("7"), u"alert"_s}},
    {"a request without source", {{SpeechStep::Play, R"({"text":"A"})"}}, {u"speak:A"_s}, {play(nullptr)}},
    {"a source of any JSON value comes back as it was",
     {{SpeechStep::Play, R"({"text":"A","source":{"page":[1,"x"]}})"}},
     {u"speak:A"_s},
     {play(R"({"page":[1,"x"]})")}},
    {"no text is a stop", {{SpeechStep::Play, R"({"source":7})"}}, {}, {stop("7")}},
    {"a text that is not a JSON text is a stop",
     {{SpeechStep::Play, kA7}, {SpeechStep::Play, R"({"text":5,"source":6})"}},
     {u"speak:A"_s, u"stop"_s},
     {play("7"), stop("7"), stop("6")}},
    {"an engine error reaches the page as stopSpeaker",
     {{SpeechStep::Play, kA7}, {SpeechStep::Fail}},
     {u"speak:A"_s},
     {play("7"), stop("7")}},
    {"close while speaking stops and still tells the page",
     {{SpeechStep::Play, kA7}, {SpeechStep::Close}, {SpeechStep::Gone}},
     {u"speak:A"_s, u"stop"_s},
     {play("7"), stop("7")}},
    {"close while silent still tells the page",
     {{SpeechStep::Play, kA7}, {SpeechStep::Finish}, {SpeechStep::Close}},
     {u"speak:A"_s},
     {play("7"), stop("7"), stop("7")}},
    {"after the close the core is gone",
     {{SpeechStep::Play, kA7}, {SpeechStep::Close}, {SpeechStep::Stop, R"({"source":1})"}},
     {u"speak:A"_s, u"stop"_s},
     {play("7"), stop("7")}},
    {"close without any request sends nothing", {{SpeechStep::Close}, {SpeechStep::Gone}}, {}, {}},
    {"a bridge gone without the close sends nothing more",
     {{SpeechStep::Play, kA7}, {SpeechStep::Gone}},
     {u"speak:A"_s, u"stop"_s},
     {play("7")}},
    // A page turned before the first page's speech began: no "playSpeaker"
    // for it, the new page's follows its begin.
    {"a request replaced before its begin",
     {{SpeechStep::Play, kA7}, {SpeechStep::Play, kB9}, {SpeechStep::Begin}},
     {u"speak:A"_s, u"stop"_s, u"speak:B"_s},
     {stop("7"), play("9")},
     true},
    {"a stop before the begin",
     {{SpeechStep::Play, kA7}, {SpeechStep::Stop, R"({"source":7})"}, {SpeechStep::Begin}},
     {u"speak:A"_s, u"stop"_s},
     {stop("7")},
     true},
};

class ReaderSpeechCommands : public ::testing::TestWithParam<SpeechCase>
{
};

TEST_P(ReaderSpeechCommands, SpeechAndPageCalls)
{
    const SpeechCase &c = GetParam();
    TestSupport::resetAppState();
    RecordingUi ui;
    RecordingSpeech speech;
    speech.beginsAtOnce = !c.beginsByHand;
    RecordingBridgeHost host;
    auto page = std::make_shared<RecordingPageCaller>();
    auto bridge = std::make_unique<ReaderBridge>(u"42"_s, host, page);
    QStringList expected;
    for (const QString &call : c.page) {
        if (call == u"alert"_s)
            continue;
        const qsizetype blank = call.indexOf(u' ');
        expected << *ReaderPageReply::script(call.left(blank), call.mid(blank + 1));
    }

    // Every page call comes later, on the main queue: the steps that may
    // start or end a speech run it before the next step; the close's calls
    // come also after the bridge has gone.
    for (const SpeechStep &step : c.steps) {
        const qsizetype before = page->scripts.size();
        switch (step.kind) {
        case SpeechStep::Play:
            bridge->callbackFromOstrel(u"PlaySpeech"_s, QString::fromUtf8(step.data));
            break;
        case SpeechStep::Stop:
            bridge->callbackFromOstrel(u"StopSpeech"_s, QString::fromUtf8(step.data));
            break;
        case SpeechStep::Begin:
            speech.begin();
            break;
        case SpeechStep::Finish:
            speech.finish();
            break;
        case SpeechStep::Fail:
            speech.fail();
            break;
        case SpeechStep::Close:
            bridge->readerWillClose();
            break;
        case SpeechStep::Gone:
            bridge.reset();
            break;
        }
        EXPECT_EQ(page->scripts.size(), before);
        if (step.kind != SpeechStep::Close && step.kind != SpeechStep::Gone)
            TestSupport::processMainQueue();
    }
    TestSupport::processMainQueue();
    EXPECT_EQ(page->scripts, expected);

    QStringList spoken;
    for (const QString &call : speech.calls) {
        if (call.startsWith(u"speak:"_s) || call == u"stop"_s)
            spoken << call;
    }
    EXPECT_EQ(spoken, c.spoken);
    const bool alert = c.page.contains(u"alert"_s);
    EXPECT_EQ(ui.alertMessages(),
              alert ? QStringList{CustomLocalizedString("ID_INVALID_TEXT_SELECTION")} : QStringList());
}

INSTANTIATE_TEST_SUITE_P(Table, ReaderSpeechCommands, ::testing::ValuesIn(kSpeechCases), [](const auto &info) {
    std::string name;
    for (const char *p = info.param.name; *p; ++p)
        name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    return name;
});

} // namespace
