#pragma once

#include <QString>
#include <QUrl>
#include <QVariantMap>

#include <deque>
#include <functional>
#include <memory>
#include <optional>

class QTimer;

// The learning records: sign-in, sign-out, product attempts and the time
// spent in a product, a product resource or a book page. The hidden page
// (core/ui LearningRecordPage) builds each statement and hands it back by a
// navigation to an address holding ":CallForSaveTinCanObject:"; the statement
// is queued in the reader database. Events wait their turn: a page load or
// script never replaces one whose statement is not yet in (at most 2 s).
// Reached through sharedInstance(), none while no user name is stored. Main
// queue only.
class TincanOperations
{
public:
    // A statement cut out of a hand-back address.
    struct CapturedStatement
    {
        QString id;
        QString text;
    };

    // None without a user name in the settings (SettingsKeys::kUserName).
    static TincanOperations *sharedInstance();
    // The object itself, signed in or not: the page's hand-backs and step ends
    // still reach it after the sign-out that loaded the page.
    static TincanOperations &object();

    // "login" or "logout": the page loaded with the sign-in query (no query
    // for an empty user name).
    void setTinCanForUserLoginAndLogout(const QString &actionType);
    // The sign-out record, while the user's values are still stored.
    void setTinCanForUserLogout();
    // The attempt record of the product (LaunchContext's title and type).
    void setTinCanForAttemptingProduct(const QString &productId);

    // The product's time count starts again from 0 (one tick a second).
    void initializeTinCanForTimeSpentOnProduct();
    void startProductLaunchCountDown();
    // Stops counting; from 5 ticks on the time is reported; then the page is
    // dropped once the report's statement is in (30 s at most).
    void setTinCanForTimeSpentOnProduct();
    quint64 timeSpentOnProduct() const { return m_timeSpentOnProduct; }

    void setTinCanForAttemptingResource(const QString &resourceName, const QString &resourceType,
                                        const QString &productId);
    void initializeTinCanForTimeSpentOnProductResource();
    void startProductResourceLaunchCountDown();
    // "resourceType", "resourceName"; reported from 1 tick on.
    void setTinCanForTimeSpentOnProductResource(const QVariantMap &resource);
    void initializeTinCanForTimeSpentOnBookPage();
    void startBookPageCountDown();
    // "pageID", "pageLabel"; reported from 5 ticks on.
    void setTinCanForTimeSpentOnBookPage(const QVariantMap &page);
    bool isTimeSpentOnBookPageInProgress() const;

    // The hidden page's navigation decision: true lets it proceed; a
    // hand-back is refused and its statement queued.
    bool decidePolicyForNavigation(const QUrl &url);
    // The page finished its latest load or script.
    void pageStepFinished();

    // The statement of a hand-back address: percent escapes decoded, the text
    // after the first marker up to the next, every backslash removed; nothing
    // without the marker, for text that is no JSON object, or without a text "id".
    static std::optional<CapturedStatement> statementFromAddress(const QString &address);
    // The statement type word of a launched product type.
    static QString statementTypeWord(const QString &launchedProductType);

    ~TincanOperations();

private:
    TincanOperations();
    struct Step
    {
        enum class Kind { Load, Script, Drop } kind;
        QUrl url;
        QString script;
        // Someone was signed in when it was asked for: the page hands a statement back.
        bool makesStatement = false;
    };
    void loadPage(const QList<std::pair<QString, QString>> &query, bool withQuery);
    void runScript(const char *function, const QStringList &arguments);
    void enqueue(Step step);
    void pump();
    void statementIn();
    void turnOver();
    static void restart(std::unique_ptr<QTimer> &timer, std::function<void()> tick);

    std::deque<Step> m_steps;
    bool m_waitingForStatement = false;
    bool m_turnMakesStatement = false;
    // Statements of earlier steps whose turns ran out before they came: each one that
    // still comes is theirs, not the running step's. The dropped page owes none.
    int m_statementsOwed = 0;
    std::unique_ptr<QTimer> m_turn;
    std::unique_ptr<QTimer> m_timerForTimeSpentOnProduct, m_timerForTimeSpentOnBookPage,
        m_timerForTimeSpentOnProductResource;
    quint64 m_timeSpentOnProduct = 0;
    qint64 m_timeSpentOnBookPage = 0;
    qint64 m_timeSpentOnProductResource = 0;
};

// An observer of the operations (name and argument) for tests of the
// callers; empty by default.
struct TincanHooks
{
    std::function<void(const QString &operation, const QString &argument)> record;
    // How long a step that makes no statement keeps its turn once its load or script has finished, and how long
    // any step keeps it at most (tests shorten them).
    int turnMs = 2000;
    int stepMs = 30000;
};

TincanHooks &tincanHooks();
// Back to the default (tests).
void resetTincanHooks();
