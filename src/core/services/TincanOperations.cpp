/*
 * Turns user events into steps for one hidden web page, which answers with learning record
 * statements that go into the reader database. The event methods build a page address or a script
 * call and queue it; pump runs one step at a time and starts the next when the current turn ends.
 * A turn ends with the page's hand-back navigation, or by a timer when none comes. Counters
 * ticking once a second measure time spent and report it through the same queue once a minimum is
 * reached. The queue and counters have no lock, so everything here must stay on the main queue.
 */
#include "core/services/TincanOperations.h"

#include "core/readerdb/DatabaseReaderConnect.h"
#include "core/services/ServicesLog.h"
#include "core/services/TinCanWebServices.h"
#include "core/services/UtilityNetwork.h"
#include "core/services/WebServices.h"
#include "core/state/LaunchContext.h"
#include "core/state/Queues.h"
#include "core/state/SessionState.h"
#include "core/state/SettingsKeys.h"
#include "core/state/SettingsStore.h"
#include "core/ui/LearningRecordPage.h"
#include "core/util/LocalizedStrings.h"
#include "core/util/ProductKind.h"
#include "platform/Bundle.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>
#include <QUrlQuery>

namespace {

const QString kMarker = QStringLiteral(":CallForSaveTinCanObject:");
// Calling an empty std::function throws, so the hook is tested first. Callers record before they
// look at the user name, so an observer also sees operations that lead to no step.
void record(const char *operation, const QString &argument = {})
{
    if (tincanHooks().record)
        tincanHooks().record(QString::fromLatin1(operation), argument);
}

QString setting(const QString &key)
{
    return SettingsStore::shared().dicAppSettings().string(key);
}

// Read from the settings on each call and never cached, so a sign-in or sign-out counts from the
// next event on.
QString userName()
{
    return setting(QString::fromLatin1(SettingsKeys::kUserName));
}

// The page's navigations and step ends reach the shared object, whichever
// page is installed.
LearningRecordPage *hiddenPage()
{
    static LearningRecordPage *handled = nullptr;
    LearningRecordPage *page = LearningRecordPages::page();
    // Handlers are set once per page object, and "handled" remembers the latest. A page that
    // replaces it gets its handlers at the next pump; without them its hand-backs would never end
    // a turn.
    if (page && page != handled) {
        page->setNavigationHandler(
            [](const QUrl &url) { return TincanOperations::object().decidePolicyForNavigation(url); });
        page->setStepFinishedHandler([] { TincanOperations::object().pageStepFinished(); });
        handled = page;
    }
    return page;
}

QUrl pageAddress()
{
    const QString path = Bundle::pathForResource(QStringLiteral("TinCan/index"), QStringLiteral("html"));
    // A Qt resource path starts with ":" and needs the qrc scheme to be loaded as an address:
    // ":/TinCan/index.html" becomes "qrc:/TinCan/index.html". Other paths are files on disk.
    if (path.startsWith(QLatin1Char(':')))
        return QUrl(QStringLiteral("qrc") + path);
    return QUrl::fromLocalFile(path);
}

} // namespace

TincanHooks &tincanHooks()
{
    static TincanHooks hooks;
    return hooks;
}

void resetTincanHooks()
{
    // Overwrites the one shared object, so references already taken from tincanHooks() stay valid
    // and see the defaults.
    tincanHooks() = TincanHooks();
}

TincanOperations::TincanOperations() = default;
TincanOperations::~TincanOperations() = default;

TincanOperations &TincanOperations::object()
{
    // Created on first use and never deleted, so the "this" held by timer and page callbacks stays
    // valid until the process ends.
    static TincanOperations *instance = new TincanOperations;
    return *instance;
}

TincanOperations *TincanOperations::sharedInstance()
{
    // Null only bars new events. Steps already queued go on running in the object, which is how a
    // sign-out record can still be finished.
    return userName().isEmpty() ? nullptr : &object();
}

// An ebook type goes out under the EPub name and "course" as "simulation". A type without a case
// here passes through unchanged.
QString TincanOperations::statementTypeWord(const QString &type)
{
    if (productKindOf(type) == ProductKind::Ebook)
        return productTypeName(ProductKind::EPub);
    if (type == QLatin1String("course"))
        return QStringLiteral("simulation");
    if (type == QLatin1String("SCORM"))
        return QStringLiteral("scorm");
    if (type == QLatin1String("External Resources"))
        return QStringLiteral("external resource");
    return type;
}

void TincanOperations::setTinCanForUserLoginAndLogout(const QString &actionType)
{
    record("setTinCanForUserLoginAndLogout", actionType);
    const QString user = userName();
    SessionState &session = SessionState::shared();
    // With no user name the query is left out and the page loads bare. enqueue then marks the step
    // as making no statement, so its turn ends shortly after the load.
    loadPage({{QStringLiteral("isNative"), QStringLiteral("true")},
              {QStringLiteral("userName"), user},
              {QStringLiteral("url"), TinCanWebServices::sharedInstance()->strTinCanSyncService()},
              {QStringLiteral("userType"), setting(CustomLocalizedString("ID_USERDETAIL_TYPE"))},
              {QStringLiteral("actionType"), actionType},
              {QStringLiteral("ipAddress"), session.getIPAddress()},
              {QStringLiteral("appName"), session.strAppName()},
              {QStringLiteral("deviceType"), session.strDeviceType()},
              {QStringLiteral("deviceID"), session.deviceUniqueID()},
              {QStringLiteral("tenant"), WebServices::singletonInstance()->strTenantID().get()}},
             !user.isEmpty());
}

void TincanOperations::setTinCanForUserLogout()
{
    record("setTinCanForUserLogout");
    // Events wait their turn, so the sign-out never meets a pending load: it
    // always loads the page for "logout".
    if (!userName().isEmpty())
        setTinCanForUserLoginAndLogout(QStringLiteral("logout"));
}

void TincanOperations::setTinCanForAttemptingProduct(const QString &productId)
{
    record("setTinCanForAttemptingProduct", productId);
    const QString user = userName();
    if (user.isEmpty()) {
        // With nobody signed in the page still loads, with these names present and their values
        // empty, as in "isNative=true&userName=&url=".
        const char *keys[] = {"userName", "url", "productID", "productType", "productTitle", "tenant"};
        QList<std::pair<QString, QString>> query{{QStringLiteral("isNative"), QStringLiteral("true")}};
        for (const char *key : keys)
            query.append({QString::fromLatin1(key), QString()});
        loadPage(query, true);
        return;
    }
    // Title and type come from the launch context and not from productId, so the context must
    // already describe this product when the method is called.
    LaunchContext &launch = LaunchContext::shared();
    SessionState &session = SessionState::shared();
    loadPage({{QStringLiteral("isNative"), QStringLiteral("true")},
              {QStringLiteral("userName"), user},
              {QStringLiteral("url"), TinCanWebServices::sharedInstance()->strTinCanSyncService()},
              {QStringLiteral("productID"), productId},
              {QStringLiteral("productType"), statementTypeWord(launch.launchedProductType())},
              {QStringLiteral("productTitle"), launch.launchBookTitle()},
              {QStringLiteral("tenant"), WebServices::singletonInstance()->strTenantID().get()},
              {QStringLiteral("userType"), setting(CustomLocalizedString("ID_USERDETAIL_TITLE")).toLower()},
              {QStringLiteral("ipAddress"), session.getIPAddress()},
              {QStringLiteral("appName"), session.strAppName()},
              {QStringLiteral("deviceType"), session.strDeviceType()},
              {QStringLiteral("deviceID"), session.deviceUniqueID()}},
             true);
}

void TincanOperations::initializeTinCanForTimeSpentOnProduct()
{
    record("initializeTinCanForTimeSpentOnProduct");
    // A count still running is thrown away here, not reported.
    m_timeSpentOnProduct = 0;
    restart(m_timerForTimeSpentOnProduct, [this] { startProductLaunchCountDown(); });
}

void TincanOperations::startProductLaunchCountDown()
{
    ++m_timeSpentOnProduct;
}

void TincanOperations::setTinCanForTimeSpentOnProduct()
{
    record("setTinCanForTimeSpentOnProduct");
    // Deleting the timer stops the ticks; the count itself must survive until the report below has
    // read it.
    m_timerForTimeSpentOnProduct.reset();
    // With 4 ticks nothing is sent; with 5 the script gets "5" and the product type.
    if (!userName().isEmpty() && m_timeSpentOnProduct >= 5)
        runScript("setProductTimeSpentData",
                  {QString::number(m_timeSpentOnProduct), LaunchContext::shared().launchedProductType()});
    // The page goes once the report's statement is in.
    enqueue({Step::Kind::Drop, {}, {}});
    // A second call without a new start finds 0 here, so it reports nothing and only queues
    // another drop.
    m_timeSpentOnProduct = 0;
}

void TincanOperations::setTinCanForAttemptingResource(const QString &resourceName, const QString &resourceType,
                                                      const QString &productId)
{
    // Unlike the time reports there is no user name test: signed out, the script still runs, but
    // as a step that makes no statement. The script takes id, type and name, another order than
    // this method's parameters.
    runScript("setProductResourceAttemptData", {productId, resourceType, resourceName});
}

void TincanOperations::initializeTinCanForTimeSpentOnProductResource()
{
    m_timeSpentOnProductResource = 0;
    restart(m_timerForTimeSpentOnProductResource, [this] { startProductResourceLaunchCountDown(); });
}

void TincanOperations::startProductResourceLaunchCountDown()
{
    ++m_timeSpentOnProductResource;
}

void TincanOperations::setTinCanForTimeSpentOnProductResource(const QVariantMap &resource)
{
    // Works as for the product, except that one tick is enough and no drop follows, so the page
    // stays loaded for later scripts.
    m_timerForTimeSpentOnProductResource.reset();
    if (!userName().isEmpty() && m_timeSpentOnProductResource >= 1)
        runScript("setProductResourceTimeSpentData", {resource.value(QStringLiteral("resourceType")).toString(),
                                                      QString::number(m_timeSpentOnProductResource),
                                                      resource.value(QStringLiteral("resourceName")).toString()});
    m_timeSpentOnProductResource = 0;
}

void TincanOperations::initializeTinCanForTimeSpentOnBookPage()
{
    m_timeSpentOnBookPage = 0;
    restart(m_timerForTimeSpentOnBookPage, [this] { startBookPageCountDown(); });
}

void TincanOperations::startBookPageCountDown()
{
    ++m_timeSpentOnBookPage;
}

void TincanOperations::setTinCanForTimeSpentOnBookPage(const QVariantMap &page)
{
    // Deleting the timer also ends isTimeSpentOnBookPageInProgress, which tests nothing but this
    // pointer.
    m_timerForTimeSpentOnBookPage.reset();
    if (!userName().isEmpty() && m_timeSpentOnBookPage >= 5)
        runScript("setPageData",
                  {page.value(QStringLiteral("pageID")).toString(), page.value(QStringLiteral("pageLabel")).toString(),
                   QString::number(m_timeSpentOnBookPage)});
    m_timeSpentOnBookPage = 0;
}

bool TincanOperations::isTimeSpentOnBookPageInProgress() const
{
    return m_timerForTimeSpentOnBookPage != nullptr;
}

bool TincanOperations::decidePolicyForNavigation(const QUrl &url)
{
    const QString address = url.toString(QUrl::FullyEncoded);
    if (!Utility::containSubString(kMarker, address))
        return true;
    if (const std::optional<CapturedStatement> statement = statementFromAddress(address)) {
        // The row is copied into a task that runs later on the database queue, so the page's
        // navigation never waits for the insert.
        const QStringList row{statement->id, statement->text, QString()};
        Queues::shared().readerDatabaseQueue().async(
            [row] { DatabaseReaderConnect::insertDataToProductTinCanInformationTable(row); });
        qCInfo(lcServices) << "learning record statement queued:" << statement->id;
    } else {
        qCInfo(lcServices) << "learning record hand-back without a usable statement";
    }
    // Runs for an unusable hand-back too: the page has answered, and waiting on would only hold up
    // the steps behind it. The navigation is refused either way, since following it would take the
    // page away from its script.
    statementIn();
    return false;
}

std::optional<TincanOperations::CapturedStatement> TincanOperations::statementFromAddress(const QString &address)
{
    // Decoding comes before the split, because the statement's quotes and braces arrive
    // percent-encoded. "x:CallForSaveTinCanObject:%7B%22id%22:%22a1%22%7D" gives the pieces "x"
    // and {"id":"a1"}; a single piece means there was no marker.
    const QString decoded = QUrl::fromPercentEncoding(address.toUtf8());
    const QStringList pieces = decoded.split(kMarker);
    if (pieces.size() < 2)
        return std::nullopt;
    QString text = pieces.at(1);
    // Text such as {\"id\":\"a1\"} parses only once the backslashes are gone. The cleaned text is
    // also the one returned for storage.
    text.remove(QLatin1Char('\\'));
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    // A missing key gives an undefined value, which fails isString just as a numeric id does.
    const QJsonValue id = document.object().value(QStringLiteral("id"));
    if (!id.isString() || id.toString().isEmpty())
        return std::nullopt;
    return CapturedStatement{id.toString(), text};
}

void TincanOperations::loadPage(const QList<std::pair<QString, QString>> &query, bool withQuery)
{
    QUrl url = pageAddress();
    if (withQuery) {
        // Each value encoded whole: "&", "=" or a quote in a name arrive intact.
        QUrlQuery items;
        // A title "A&B=C" is added as "A%26B%3DC", so it cannot split into further query items.
        for (const auto &[key, value] : query)
            items.addQueryItem(key, QString::fromLatin1(QUrl::toPercentEncoding(value)));
        url.setQuery(items.query(QUrl::FullyEncoded), QUrl::StrictMode);
    }
    enqueue({Step::Kind::Load, url, {}});
}

void TincanOperations::runScript(const char *function, const QStringList &arguments)
{
    // Arguments as JSON string literals.
    QJsonArray values;
    for (const QString &argument : arguments)
        values.append(argument);
    // The compact array ["12","EPub"] loses its brackets and becomes the argument list
    // "12","EPub". JSON escaping keeps quotes and line breaks in a name inside their literal, and
    // the two-argument arg() fills both places in one pass, so a "%1" in a name stays as it is.
    QByteArray list = QJsonDocument(values).toJson(QJsonDocument::Compact);
    list = list.mid(1, list.size() - 2);
    enqueue({Step::Kind::Script,
             {},
             QStringLiteral("AnalyticsManager.%1(%2)").arg(QLatin1String(function), QString::fromUtf8(list))});
}

void TincanOperations::enqueue(Step step)
{
    // Decided when the step is asked for, not when it runs: a logout step may get its turn after
    // the user name is gone and must still wait for its statement.
    step.makesStatement = step.kind != Step::Kind::Drop && !userName().isEmpty();
    m_steps.push_back(std::move(step));
    pump();
}

void TincanOperations::pump()
{
    LearningRecordPage *page = hiddenPage();
    while (!m_waitingForStatement && !m_steps.empty()) {
        // Copied, because pop_front destroys the queued step.
        const Step step = m_steps.front();
        m_steps.pop_front();
        switch (step.kind) {
        case Step::Kind::Drop:
            if (page)
                page->drop();
            // A count left over from the dropped page would swallow the next page's first
            // hand-back and hold that turn until its timer ran out.
            m_statementsOwed = 0;
            continue;
        case Step::Kind::Load:
            if (page)
                page->load(step.url);
            break;
        case Step::Kind::Script:
            if (page)
                page->runJavaScript(step.script);
            break;
        }
        // Without a page no answer can come, so the step is discarded and the loop goes on to
        // empty the queue.
        if (!page)
            continue;
        // The next event waits for this one's statement: a load cut short by
        // the next one would lose it, however slow the machine.
        m_waitingForStatement = true;
        m_turnMakesStatement = step.makesStatement;
        if (!m_turn) {
            m_turn = std::make_unique<QTimer>();
            m_turn->setSingleShot(true);
            QObject::connect(m_turn.get(), &QTimer::timeout, [this] { turnOver(); });
        }
        // Sets the longest wait, 30000 ms by default. Starting a running timer restarts it, which
        // is how pageStepFinished cuts a turn without a statement down to turnMs.
        m_turn->start(tincanHooks().stepMs);
    }
}

void TincanOperations::pageStepFinished()
{
    // A step that makes no statement (nobody signed in) ends its turn a little
    // after its load or script. One that makes a statement keeps waiting for
    // it: the page builds it after the load or script, and on a busy machine
    // its hand-back can come seconds later; the next step, a drop or a load,
    // would lose it.
    if (m_waitingForStatement && m_turn && !m_turnMakesStatement)
        m_turn->start(tincanHooks().turnMs);
}

void TincanOperations::statementIn()
{
    // A statement late for its own turn must not end the next one's: the drop
    // that may follow would lose that step's statement on its way.
    if (m_statementsOwed > 0) {
        // Example: step A runs out of time and leaves 1 owed, then step B starts. A's late
        // statement brings the count to 0 and B keeps waiting; the next hand-back ends B's turn.
        --m_statementsOwed;
        return;
    }
    if (m_turn)
        m_turn->stop();
    m_waitingForStatement = false;
    pump();
}

void TincanOperations::turnOver()
{
    // Only a step expected to make a statement leaves a debt. One booked for a signed-out step
    // would be settled by a later step's hand-back, and that step would wait out its full time.
    if (m_waitingForStatement && m_turnMakesStatement)
        ++m_statementsOwed;
    m_waitingForStatement = false;
    pump();
}

void TincanOperations::restart(std::unique_ptr<QTimer> &timer, std::function<void()> tick)
{
    // The assignment destroys the previous timer and its connection, so two timers never tick into
    // the same counter. The first tick comes one second after the start.
    timer = std::make_unique<QTimer>();
    timer->setInterval(1000);
    QObject::connect(timer.get(), &QTimer::timeout, std::move(tick));
    timer->start();
}
