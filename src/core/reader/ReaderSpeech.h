#pragma once

#include "core/reader/TTSCoreHandling.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <memory>
#include <optional>

class ReaderPageCaller;

// The reader's read-aloud commands: one core per opened book, made by the
// first "PlaySpeech", whose states reach the page as "playSpeaker" (1, when
// the speech begins) and "stopSpeaker" (2, 3) with the request's "source".
// The speech engine under the cores is the process's one (made on first use,
// off the main thread). Main thread only.
class ReaderSpeech final : public TTSCoreOwnerDelegate
{
public:
    explicit ReaderSpeech(std::shared_ptr<ReaderPageCaller> page);
    ~ReaderSpeech() override;
    ReaderSpeech(const ReaderSpeech &) = delete;
    ReaderSpeech &operator=(const ReaderSpeech &) = delete;

    // A speech request: its "text" (a text; any other value counts as none,
    // that is a stop) and its "source", echoed with every state.
    void playTTSWithString(const QJsonObject &request);
    // The parsed "StopSpeech" data (none when they did not parse); nothing
    // before the first "PlaySpeech".
    void stopTTSAudio(const std::optional<QJsonValue> &command);
    // The close: stops the core (the page still hears "stopSpeaker") and
    // drops it. Nothing when there never was a "PlaySpeech".
    void stopAndDrop();
    // The page's process ended: the same, told to no page (none is left).
    void stopForGonePage();

    // The page hears {"object":{"code":"200","diagMessage":"Success"}},
    // compact, with the current request's "source" when it has one.
    void notifyTTSCoreState(int state) override;

private:
    // The core stops (its stop told to owner, when there is one) and goes.
    void stopAndDropTelling(TTSCoreOwnerDelegate *owner);

    std::shared_ptr<ReaderPageCaller> m_page;
    std::unique_ptr<TTSCoreHandling> m_ttsHandler;
};
