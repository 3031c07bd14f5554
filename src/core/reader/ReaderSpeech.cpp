/*
 * Turns the page's speech commands into calls on one handler, made at the first play, and the
 * states it reports into calls of page functions. Each state's reply takes its "source" from the
 * object last given to setObjToSpeak, so the order of setting that object and stopping decides
 * which request the page hears about.
 */
#include "core/reader/ReaderSpeech.h"

#include "core/reader/ReaderPageReply.h"
#include "core/ui/SpeechSynthesizer.h"

#include <QJsonDocument>

namespace {

QString stateReply(const QJsonValue &source)
{
    QJsonObject object{{QStringLiteral("code"), QStringLiteral("200")},
                       {QStringLiteral("diagMessage"), QStringLiteral("Success")}};
    // A request without "source" gives an undefined value and no such key in the reply; an
    // explicit null is passed on as null.
    if (!source.isUndefined())
        object.insert(QStringLiteral("source"), source);
    return QString::fromUtf8(
        QJsonDocument(QJsonObject{{QStringLiteral("object"), object}}).toJson(QJsonDocument::Compact));
}

} // namespace

ReaderSpeech::ReaderSpeech(std::shared_ptr<ReaderPageCaller> page) : m_page(std::move(page)) {}

ReaderSpeech::~ReaderSpeech() = default;

void ReaderSpeech::playTTSWithString(const QJsonObject &request)
{
    if (!m_ttsHandler)
        m_ttsHandler = std::make_unique<TTSCoreHandling>();
    m_ttsHandler->setTtsCoreOwnerDelegate(this);
    // A restart: the page's "stopSpeaker" still names the previous request.
    if (SpeechSynthesizer *synth = m_ttsHandler->synth(); synth && synth->isSpeaking())
        m_ttsHandler->stop();
    m_ttsHandler->setObjToSpeak(request);
    const QJsonValue text = request.value(QLatin1String("text"));
    m_ttsHandler->textToSpeak(text.isString() ? std::optional<QString>(text.toString()) : std::nullopt, this);
}

void ReaderSpeech::stopTTSAudio(const std::optional<QJsonValue> &command)
{
    if (!m_ttsHandler)
        return;
    m_ttsHandler->setTtsCoreOwnerDelegate(this);
    // Unlike a restart, the new object is set before the stop, so the "stopSpeaker" answer carries
    // the "source" of the stop command's own data.
    m_ttsHandler->setObjToSpeak(command.value_or(QJsonValue(QJsonValue::Undefined)));
    m_ttsHandler->stop();
}

void ReaderSpeech::stopAndDrop()
{
    stopAndDropTelling(this);
}

void ReaderSpeech::stopForGonePage()
{
    stopAndDropTelling(nullptr);
}

void ReaderSpeech::stopAndDropTelling(TTSCoreOwnerDelegate *owner)
{
    if (!m_ttsHandler)
        return;
    // The owner is set before the stop, since it decides who hears of it; the handler goes last,
    // because notifyTTSCoreState reads the request from it.
    m_ttsHandler->setTtsCoreOwnerDelegate(owner);
    m_ttsHandler->stop();
    m_ttsHandler.reset();
}

void ReaderSpeech::notifyTTSCoreState(int state)
{
    const char *function = state == 1 ? "playSpeaker" : (state == 2 || state == 3) ? "stopSpeaker" : nullptr;
    if (!function || !m_ttsHandler)
        return;
    const QJsonValue request = m_ttsHandler->objToSpeak();
    const QJsonValue source =
        request.isObject() ? request.toObject().value(QLatin1String("source")) : QJsonValue(QJsonValue::Undefined);
    ReaderPageReply::send(m_page, QString::fromLatin1(function), stateReply(source));
}
