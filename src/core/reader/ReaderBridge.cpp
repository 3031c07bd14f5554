#include "core/reader/ReaderBridge.h"

#include "core/reader/CollaborationAttachment.h"
#include "core/reader/ReaderBridgeLog.h"
#include "core/reader/ReaderLastPages.h"
#include "core/reader/ReaderSpeech.h"
#include "core/readerdb/AnnotationHandler.h"
#include "core/readerdb/DataObjectReaderVO.h"
#include "core/readerdb/DatabaseReaderConnect.h"
#include "core/services/ReaderConfigurationServices.h"
#include "core/services/TenantSettingsManager.h"
#include "core/services/TokenServices.h"
#include "core/services/UtilityNetwork.h"
#include "core/services/WebServices.h"
#include "core/state/DataFolders.h"
#include "core/state/Queues.h"
#include "core/state/SessionState.h"
#include "core/state/SettingsStore.h"
#include "core/ui/Browser.h"
#include "core/ui/KLAlert.h"
#include "core/util/LocalizedStrings.h"
#include "core/util/SafePath.h"
#include "platform/MainQueue.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <QUrl>

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

namespace {

bool is(const QString &name, const char *command)
{
    return name.compare(QLatin1String(command), Qt::CaseInsensitive) == 0;
}

template <std::size_t N> bool isOneOf(const QString &name, const std::array<const char *, N> &commands)
{
    for (const char *command : commands) {
        if (is(name, command))
            return true;
    }
    return false;
}

// Recognised and deliberately left without effect.
constexpr std::array<const char *, 7> kReservedCommands = {
    "launchExternalResource",    "startRecording",          "stopRecording",
    "deleteResourceFile",        "GetProductResourcesData", "GetResourceTypeData",
    "UpdateResourceSubmitStatus"};

constexpr std::array<const char *, 3> kLookUpCommands = {"google", "wikipedia", "define"};

// What a content note may open: documents and pictures, nothing a desktop
// would run or render with scripts.
constexpr std::array<const char *, 21> kNoteTypes = {"pdf",  "txt",  "rtf", "doc",  "docx", "odt",  "xls",
                                                     "xlsx", "ods",  "ppt", "pptx", "odp",  "csv",  "png",
                                                     "jpg",  "jpeg", "gif", "bmp",  "tif",  "tiff", "webp"};

// Blanks and tabs at both ends; line breaks stay.
QString trimmed(const QString &text)
{
    const auto blank = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); };
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && blank(text.at(begin)))
        ++begin;
    while (end > begin && blank(text.at(end - 1)))
        --end;
    return text.mid(begin, end - begin);
}

QString decoded(const QString &text)
{
    return QUrl::fromPercentEncoding(text.toUtf8());
}

// An address for the log: no user, query or fragment (a launch fragment or
// a query may carry a token).
QString loggable(const QUrl &url)
{
    return url.adjusted(QUrl::RemoveUserInfo | QUrl::RemoveQuery | QUrl::RemoveFragment).toDisplayString();
}

// Web addresses only, through the desktop's browser.
bool openWebAddress(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
        qCInfo(lcReaderBridge, "Link not opened: not a web address");
        return false;
    }
    const bool opened = Browser::openUrl(url);
    qCInfo(lcReaderBridge, "Link %s %s", qUtf8Printable(loggable(url)), opened ? "opened" : "not opened");
    return opened;
}

std::optional<QJsonObject> parsedObject(const QString &data)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(data.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    return document.object();
}

// Any JSON value at the top ("null", "3", "[…]", "{…}").
std::optional<QJsonValue> parsedValue(const QString &data)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray("[" + data.toUtf8() + "]"), &error);
    if (error.error != QJsonParseError::NoError || document.array().size() != 1)
        return std::nullopt;
    return document.array().at(0);
}

void showAlert(const char *messageKey)
{
    KLAlert::displayAlert(SessionState::shared().strAppName(), CustomLocalizedString(messageKey),
                          CustomLocalizedString("ID_ALERT_BUTTON_TITLE_OK"));
}

QString signedInUser()
{
    return SettingsStore::shared().dicAppSettings().string(CustomLocalizedString("ID_USERDETAIL_USER_NAME"));
}

bool online()
{
    if (Utility::checkInternetConnectivity())
        return true;
    KLAlert::showNetworkErrorMessage();
    return false;
}

} // namespace

void ReaderBridgeHost::openFinderToChooseFile(const QString &, const QString &)
{
    qCInfo(lcReaderBridge, "No media picker: the attachment command ends here");
}

QString ReaderBridgeHost::attachmentUserName() const
{
    return signedInUser();
}

ReaderBridge::ReaderBridge(const QString &bookId, ReaderBridgeHost &host, std::shared_ptr<ReaderPageCaller> page)
    : m_bookId(bookId), m_host(host), m_page(std::move(page)), m_speech(std::make_unique<ReaderSpeech>(m_page)),
      m_alive(std::make_unique<QObject>())
{
}

ReaderBridge::~ReaderBridge() = default;

void ReaderBridge::callbackFromOstrel(const QJsonValue &nameValue, const QJsonValue &data)
{
    if (!nameValue.isString())
        return;
    const QString name = nameValue.toString();
    if (data.isNull() || data.isUndefined()) {
        if (is(name, "closeBrowser")) {
            qCInfo(lcReaderBridge, "Page asked to close the reader");
            m_host.closeReader();
        }
        return;
    }
    if (!data.isString())
        return;
    const QString text = data.toString();

    if (is(name, "contentNoteWebLink"))
        return openWebLink(text);
    if (isOneOf(name, kLookUpCommands))
        return openLookUp(name, text);
    if (is(name, "contentNoteDoc"))
        return openContentNote(text);
    if (is(name, "PlaySpeech"))
        return playSpeech(text);
    if (is(name, "StopSpeech"))
        return stopTTSAudio(parsedValue(text));
    if (is(name, "validateToken"))
        return validateToken(text);

    const std::optional<QJsonObject> command = parsedObject(text);
    if (!command) {
        qCWarning(lcReaderBridge, "Page command dropped: its data are not a JSON object");
        return;
    }
    if (is(name, "saveDataInProductsInfoTable"))
        return saveDataInProductsInfoTable(*command);
    if (is(name, "updateDataInProductsInfoTable"))
        return updateDataInProductsInfoTable(*command);
    if (is(name, "getDataFromProductsInfoTable"))
        return getDataFromProductsInfoTable(*command);
    if (is(name, "AddAnalyticsData"))
        return addAnalyticsData(*command);
    if (is(name, "saveLastPage"))
        return saveLastPage(*command);
    if (is(name, "getLastPage"))
        return getLastPage(*command);
    if (isOneOf(name, kReservedCommands))
        return;
    if (is(name, "corvelAttachment")) {
        // The picker opens over the reader and what is picked is sent: only at the user's asking.
        if (takeUserGesture(QStringLiteral("corvelAttachment")) && online())
            openAttachmentsPanelForCorvelWithData(*command);
        return;
    }
}

void ReaderBridge::userActed()
{
    m_userActedAt = Clock::current().steadyNow();
}

bool ReaderBridge::takeUserGesture(const QString &command)
{
    const std::optional<Clock::SteadyTime> actedAt = std::exchange(m_userActedAt, std::nullopt);
    const Clock::SteadyTime now = Clock::current().steadyNow();
    if (actedAt && now >= *actedAt && now - *actedAt <= kGestureWindow)
        return true;
    qCWarning(lcReaderBridge, "Page command %s refused: the user did not just click or press a key in the page",
              qUtf8Printable(command));
    return false;
}

void ReaderBridge::openWebLink(const QString &data)
{
    if (!takeUserGesture(QStringLiteral("contentNoteWebLink")) || !online())
        return;
    openWebAddress(QUrl(decoded(trimmed(data)), QUrl::StrictMode));
}

void ReaderBridge::openLookUp(const QString &name, const QString &data)
{
    // The name matched a look-up's: no other text of the page's is logged.
    if (!takeUserGesture(name.toLower()) || !online())
        return;
    QFile config(ReaderConfigurationServices::readerConfigFilePath());
    const QByteArray body = config.open(QIODevice::ReadOnly) ? config.readAll() : QByteArray();
    const QString address =
        lookUpAddress(body, WebServices::singletonInstance()->strTenantID().get(), name.toLower(), data);
    if (address.isEmpty()) {
        qCInfo(lcReaderBridge, "Look-up not opened: no words, or no look-up address of that kind for the tenant");
        return;
    }
    m_host.openLookUp(name.toUpper(), address);
}

QString ReaderBridge::lookUpAddress(const QByteArray &readerConfig, const QString &tenantId, const QString &kind,
                                    const QString &data)
{
    const std::optional<QVariantMap> entry = ReaderConfigurationServices::selectTenantEntry(readerConfig, tenantId);
    const QVariant given = entry ? entry->value(QStringLiteral("lookups")).toMap().value(kind) : QVariant();
    if (given.typeId() != QMetaType::QString)
        return {};
    const QString base = given.toString();
    const QUrl baseUrl(base, QUrl::StrictMode);
    const QString scheme = baseUrl.scheme().toLower();
    if (!baseUrl.isValid() || baseUrl.host().isEmpty() ||
        (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return {};
    QString words = trimmed(data);
    if (const QString address = decoded(words); address.startsWith(base))
        words = address.mid(base.size());
    words = words.trimmed();
    if (words.isEmpty())
        return {};
    const QUrl url(base + QString::fromLatin1(QUrl::toPercentEncoding(words)), QUrl::StrictMode);
    return url.isValid() ? url.toString(QUrl::FullyEncoded) : QString();
}

void ReaderBridge::openContentNote(const QString &data)
{
    if (!takeUserGesture(QStringLiteral("contentNoteDoc")))
        return;
    const bool web = data.startsWith(QLatin1String("http://"), Qt::CaseInsensitive) ||
                     data.startsWith(QLatin1String("https://"), Qt::CaseInsensitive) ||
                     data.startsWith(QLatin1String("`response://"), Qt::CaseInsensitive);
    if (web) {
        if (!online())
            return;
        const QString address = decoded(trimmed(data));
        // A second try with the characters a URL may not hold escaped; a
        // valid address stays as it is.
        if (!openWebAddress(QUrl(address, QUrl::StrictMode)))
            openWebAddress(
                QUrl(QString::fromLatin1(QUrl::toPercentEncoding(address, "!#$%&'()*+,/:;=?@[]~")), QUrl::StrictMode));
        return;
    }
    const QString path = contentNotePath(DataFolders::shared().productDownloadPath(), m_bookId, data);
    if (path.isEmpty()) {
        qCInfo(lcReaderBridge, "Content note of book %s: no such document in the book", qUtf8Printable(m_bookId));
        showAlert("ID_CONTENT_NOTE_ALERT_MSG");
        return;
    }
    m_host.openDocument(path);
}

QString ReaderBridge::contentNotePath(const QString &productFolder, const QString &bookId, const QString &data)
{
    if (productFolder.isEmpty())
        return {};
    const QString bookFolder = SafePath::safePathComponent(productFolder, bookId);
    const QString relative = decoded(trimmed(data));
    if (bookFolder.isEmpty() || relative.isEmpty() || relative.contains(QChar(0)))
        return {};
    const QString root = QFileInfo(bookFolder).canonicalFilePath();
    const QFileInfo target(QFileInfo(QString(bookFolder + QLatin1Char('/') + relative)).canonicalFilePath());
    if (root.isEmpty() || !target.filePath().startsWith(QString(root + QLatin1Char('/'))) || !target.isFile())
        return {};
    if (!isOneOf(target.suffix(), kNoteTypes))
        return {};
    return target.filePath();
}

void ReaderBridge::playSpeech(const QString &data)
{
    const std::optional<QJsonObject> command = parsedObject(data);
    if (!command) {
        showAlert("ID_INVALID_TEXT_SELECTION");
        return;
    }
    playTTSWithString(*command);
}

void ReaderBridge::playTTSWithString(const QJsonObject &command)
{
    m_speech->playTTSWithString(command);
}

void ReaderBridge::stopTTSAudio(const std::optional<QJsonValue> &command)
{
    m_speech->stopTTSAudio(command);
}

void ReaderBridge::readerWillClose()
{
    m_speech->stopAndDrop();
    m_alive = std::make_unique<QObject>();
}

void ReaderBridge::pageEnded()
{
    m_speech->stopForGonePage();
}

void ReaderBridge::openAttachmentsPanelForCorvelWithData(const QJsonObject &command)
{
    // A missing name stays "(null)": no page function has it, so the
    // outcome is dropped by the reply.
    const QString function = ReaderObjectText::textOf(command, QStringLiteral("responseFunction"));
    MainQueue::async(QPointer<QObject>(m_alive.get()),
                     [this, function] { m_host.openFinderToChooseFile(QStringLiteral("collaboration"), function); });
}

void ReaderBridge::captureManagerToCollaborationAttach(const QString &path, const QString &responseFunction)
{
    std::weak_ptr<ReaderPageCaller> page = m_page;
    CollaborationAttachment::attach(m_alive.get(), {path, responseFunction, m_bookId, m_host.attachmentUserName()},
                                    [page](const QString &function, const QString &answer) {
                                        ReaderPageReply::send(page.lock(), function, answer);
                                    });
}

void ReaderBridge::validateToken(const QString &data)
{
    if (!TenantSettingsManager::isFeatureAvailable("AssessmentVisibilty"))
        return;
    const std::optional<QJsonObject> command = parsedObject(data);
    const QJsonValue function = command ? command->value(QLatin1String("responseFunction")) : QJsonValue();
    if (!function.isString())
        return;
    // The session token is for the engine's own page only.
    const bool enginePage = m_host.isEnginePage();
    // The check is a synchronous request: never on the main thread.
    Queues::shared().operationsQueue().async([page = m_page, name = function.toString(), enginePage]() mutable {
        TokenServices::validateTokenWithBlock([&](bool, int) {
            const QString token = enginePage ? TokenServices::savedToken() : QString();
            ReaderPageReply::send(std::move(page), name,
                                  token.isEmpty() ? std::nullopt : std::optional<QString>(token));
        });
    });
}

void ReaderBridge::addAnalyticsData(const QJsonObject &command)
{
    if (!SettingsStore::shared().dicAppSettings().contains(CustomLocalizedString("ID_USERDETAIL_USER_NAME")))
        return;
    const QString transactionId = command.value(QLatin1String("transactionID")).toString();
    const QString text = command.value(QLatin1String("data")).toString();
    if (transactionId.isEmpty() || text.isEmpty()) {
        qCWarning(lcReaderBridge, "Learning statement from the page dropped: no id or no statement");
        return;
    }
    const QJsonObject statement = queuedForm(QJsonDocument::fromJson(text.toUtf8()).object());
    // The push deletes a taken statement's row by this id: it must be the
    // statement's own, or another row would go in its place.
    const QJsonValue idInside = statement.value(QLatin1String("id"));
    if (!idInside.isString() || idInside.toString() != transactionId) {
        qCWarning(lcReaderBridge, "Learning statement from the page dropped: its id is not the one given with it");
        return;
    }
    // As with the notes: the page speaks for the signed-in user in the open book only. Neither name is logged.
    if (!isOwnStatement(statement)) {
        qCWarning(lcReaderBridge,
                  "Learning statement from the page refused: its actor is not the signed-in user or its activity "
                  "not of the open book %s",
                  qUtf8Printable(m_bookId));
        return;
    }
    // The statement as read and checked goes, never the page's text: that
    // could say more than was read of it (a member given twice is read once).
    const QString checked = QString::fromUtf8(QJsonDocument(statement).toJson(QJsonDocument::Compact));
    Queues::shared().readerDatabaseQueue().async([transactionId, checked] {
        DatabaseReaderConnect::insertDataToProductTinCanInformationTable({transactionId, checked, QString()});
    });
}

QJsonObject ReaderBridge::queuedForm(QJsonObject statement)
{
    // The receiver names the authority itself. A teacher or team beside the
    // pupil would be the page's word about other people: they go, and the
    // pupil's own record stays.
    statement.remove(QLatin1String("authority"));
    if (statement.contains(QLatin1String("context"))) {
        QJsonObject context = statement.value(QLatin1String("context")).toObject();
        context.remove(QLatin1String("instructor"));
        context.remove(QLatin1String("team"));
        statement.insert(QLatin1String("context"), context);
    }
    return statement;
}

bool ReaderBridge::isOwnStatement(const QJsonObject &statement) const
{
    const auto isUser = [](const QJsonValue &value) { return value.isString() && isSignedInUser(value.toString()); };
    const auto absentOr = [](const QJsonValue &value, const char *expected) {
        return value.isUndefined() || value == QJsonValue(QLatin1String(expected));
    };
    // One agent, known by the tenant's account of the user's name and by nothing that could name someone else.
    const QJsonObject actor = statement.value(QLatin1String("actor")).toObject();
    const QJsonObject account = actor.value(QLatin1String("account")).toObject();
    const QJsonValue homePage = account.value(QLatin1String("homePage"));
    bool actorIsUser = absentOr(actor.value(QLatin1String("objectType")), "Agent") &&
                       isUser(account.value(QLatin1String("name"))) &&
                       (homePage.isUndefined() || (homePage.isString() && isTenantHomePage(homePage.toString()))) &&
                       (actor.value(QLatin1String("name")).isUndefined() || isUser(actor.value(QLatin1String("name"))));
    for (const char *other : {"mbox", "mbox_sha1sum", "openid", "member"})
        actorIsUser = actorIsUser && !actor.contains(QLatin1String(other));
    // An activity of the open book (the book itself or a part of it), not another statement or agent; nor one
    // that places it in another product.
    const QJsonObject object = statement.value(QLatin1String("object")).toObject();
    const QJsonValue activity = object.value(QLatin1String("id"));
    bool aboutThisBook = absentOr(object.value(QLatin1String("objectType")), "Activity") && activity.isString() &&
                         !activity.toString().isEmpty() && !namesAnotherProduct(activity.toString());
    const QJsonObject around =
        statement.value(QLatin1String("context")).toObject().value(QLatin1String("contextActivities")).toObject();
    for (const QJsonValue &kind : around) {
        for (const QJsonValue &each : kind.isArray() ? kind.toArray() : QJsonArray{kind}) {
            const QJsonValue id = each.toObject().value(QLatin1String("id"));
            aboutThisBook = aboutThisBook && id.isString() && !namesAnotherProduct(id.toString());
        }
    }
    return actorIsUser && aboutThisBook;
}

bool ReaderBridge::isTenantHomePage(const QString &homePage)
{
    const QString tenant = WebServices::singletonInstance()->strTenantID().get();
    if (!tenant.isEmpty() && homePage == tenant)
        return true;
    QString server = WebServices::singletonInstance()->strServerURL().get();
    while (server.endsWith(QLatin1Char('/')))
        server.chop(1);
    // The boundary keeps "http://host:90" and "http://host:9.example.org" from passing for "http://host:9".
    return !server.isEmpty() && (homePage == server || homePage.startsWith(server + QLatin1Char('/')));
}

// A product's id is a whole number ("102"), and an address names a product as
// "p<id>" (a book's own page is at "…://p<id>/", its parts below it). An id in
// either form, leading zeros, blanks, a sign or letter case aside, names
// another product unless that number is the open book's id. An id the receiver
// could read as another product is refused rather than guessed about.
bool ReaderBridge::namesAnotherProduct(const QString &id) const
{
    const auto otherProduct = [this](QString text) {
        text = text.trimmed();
        if (text.startsWith(QLatin1Char('+')) || text.startsWith(QLatin1Char('-')))
            text.remove(0, 1);
        if (text.isEmpty() || !std::all_of(text.cbegin(), text.cend(),
                                           [](QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }))
            return false;
        while (text.size() > 1 && text.startsWith(QLatin1Char('0')))
            text.remove(0, 1);
        return text != m_bookId;
    };
    if (otherProduct(id))
        return true;
    const QUrl address(id);
    QStringList parts = (address.isValid() ? address.path(QUrl::FullyDecoded) : id).split(QLatin1Char('/'));
    if (address.isValid())
        parts << address.host(QUrl::FullyDecoded);
    return std::any_of(parts.cbegin(), parts.cend(), [&](const QString &part) {
        return part.size() > 1 && part.at(0).toLower() == QLatin1Char('p') && otherProduct(part.mid(1));
    });
}

bool ReaderBridge::isSignedInUser(const QString &name)
{
    const QString user = SessionState::shared().strUserName();
    return !user.isEmpty() && name.compare(user, Qt::CaseInsensitive) == 0;
}

bool ReaderBridge::isOpenBook(const QString &id) const
{
    return !m_bookId.isEmpty() && id == m_bookId;
}

bool ReaderBridge::namesThisReaderAndBook(const QJsonObject &command, const char *what, bool required) const
{
    const auto names = [&](const char *key, const auto &matches) {
        const QJsonValue value = command.value(QLatin1String(key));
        if (value.isUndefined())
            return !required;
        return matches(ReaderObjectText::textForm(value));
    };
    const bool ok = names("userName", [](const QString &named) { return isSignedInUser(named); }) &&
                    names("content_id", [this](const QString &named) { return isOpenBook(named); });
    // Neither name is logged: they are the page's.
    if (!ok)
        qCWarning(lcReaderBridge, "%s refused: it does not name the signed-in user and the open book %s", what,
                  qUtf8Printable(m_bookId));
    return ok;
}

// The book is the bridge's and the user the signed-in one: a page can keep
// only its own reader's place in its own book, and one naming another gets
// nothing.
void ReaderBridge::saveLastPage(const QJsonObject &command)
{
    if (!namesThisReaderAndBook(command, "Last page", false))
        return;
    const QJsonValue page = command.value(QLatin1String("page"));
    const double number = page.toDouble(-1);
    if (!page.isDouble() || number < 1 || number > ReaderLastPages::kMaxPage || number != std::floor(number)) {
        qCInfo(lcReaderBridge, "Last page not kept: not a page number");
        return;
    }
    Queues::shared().readerDatabaseQueue().async(
        [user = signedInUser(), book = m_bookId, kept = int(number)] { ReaderLastPages::keep(user, book, kept); });
}

void ReaderBridge::getLastPage(const QJsonObject &command)
{
    if (!namesThisReaderAndBook(command, "Last page read", false))
        return;
    const QString function = command.value(QLatin1String("responseFunction")).toString();
    Queues::shared().readerDatabaseQueue().async(
        [user = signedInUser(), book = m_bookId, function, page = m_page]() mutable {
            const std::optional<int> kept = ReaderLastPages::page(user, book);
            const QJsonObject reply{{QStringLiteral("page"), kept ? QJsonValue(*kept) : QJsonValue(QJsonValue::Null)}};
            ReaderPageReply::send(std::move(page), function,
                                  QString::fromUtf8(QJsonDocument(reply).toJson(QJsonDocument::Compact)));
        });
}

// Annotations: the object names its owner and book, which must be the
// signed-in user and this book; anything else is neither stored nor read.
void ReaderBridge::saveDataInProductsInfoTable(const QJsonObject &request)
{
    if (!namesThisReaderAndBook(request, "Annotation save", true))
        return;
    Queues::shared().readerDatabaseQueue().async([request] { AnnotationHandler().insertAnnotationDataToDB(request); });
}

void ReaderBridge::updateDataInProductsInfoTable(const QJsonObject &request)
{
    if (!namesThisReaderAndBook(request, "Annotation update", true))
        return;
    Queues::shared().readerDatabaseQueue().async([request] { AnnotationHandler().updateAnnotationDataToDB(request); });
}

void ReaderBridge::getDataFromProductsInfoTable(const QJsonObject &request)
{
    // A read of another user's or book's objects gets the empty reply.
    const bool own = namesThisReaderAndBook(request, "Annotation read", true);
    Queues::shared().readerDatabaseQueue().async([request, own, page = m_page]() mutable {
        const QString reply =
            annotationsReply(own ? AnnotationHandler().getAnnotationDataFromDB(request) : QStringList());
        // Without a text name the reply is dropped (and logged) by the send.
        ReaderPageReply::send(std::move(page), request.value(QLatin1String("responseFunction")).toString(), reply);
    });
}

QString ReaderBridge::annotationsReply(const QStringList &texts)
{
    if (texts.isEmpty()) {
        const QJsonObject empty{
            {QStringLiteral("annotations"), QJsonObject{{QStringLiteral("object"), QJsonValue::Null},
                                                        {QStringLiteral("code"), QStringLiteral("200")}}}};
        return QString::fromUtf8(QJsonDocument(empty).toJson(QJsonDocument::Indented));
    }
    const QString body =
        texts.size() == 1 ? texts.first() : QString(QLatin1Char('[') + texts.join(QLatin1Char(',')) + QLatin1Char(']'));
    return QString(QStringLiteral("{\"annotations\":{\"object\":") + body + QStringLiteral("}}"));
}
