#include "ui/reader/LearningRecordWebPage.h"

#include "ui/reader/ReaderOpeningGate.h"

#include <QCoreApplication>
#include <QWebEngineLoadingInfo>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>
#include <QWebEngineUrlSchemeHandler>

namespace {

class HiddenPage : public QWebEnginePage
{
public:
    HiddenPage(QWebEngineProfile *profile, const LearningRecordPage::NavigationHandler *handler)
        : QWebEnginePage(profile), m_handler(handler)
    {
    }

protected:
    bool acceptNavigationRequest(const QUrl &url, NavigationType, bool) override
    {
        if (url.scheme() == QLatin1String(LearningRecordWebPage::kScheme) && !(m_handler && *m_handler))
            return false;
        return !(m_handler && *m_handler) || (*m_handler)(url);
    }
    // The page's console stays out of the log: it may hold user values.
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString &, int, const QString &) override {}

private:
    const LearningRecordPage::NavigationHandler *m_handler;
};

// A hand-back is refused before it is ever requested; should one get this far
// it fails.
class HandBackRefusal : public QWebEngineUrlSchemeHandler
{
public:
    using QWebEngineUrlSchemeHandler::QWebEngineUrlSchemeHandler;
    void requestStarted(QWebEngineUrlRequestJob *job) override { job->fail(QWebEngineUrlRequestJob::RequestDenied); }
};

} // namespace

void LearningRecordWebPage::registerScheme()
{
    static bool registered = false;
    if (registered)
        return;
    registered = true;
    QWebEngineUrlScheme scheme(kScheme);
    scheme.setSyntax(QWebEngineUrlScheme::Syntax::Path);
    QWebEngineUrlScheme::registerScheme(scheme);
}

void LearningRecordWebPage::install()
{
    // Goes with the application object, before the engine shuts down.
    static QPointer<LearningRecordWebPage> page;
    if (!page)
        page = new LearningRecordWebPage(QCoreApplication::instance());
    LearningRecordPages::setPage(page.data());
}

LearningRecordWebPage::LearningRecordWebPage(QObject *parent) : QObject(parent) {}

QWebEngineProfile *LearningRecordWebPage::profile()
{
    // Made at the first load: a profile starts the whole web engine in this
    // process, which a start that records nothing should not pay for.
    if (!m_profile) {
        // No storage name: off the record.
        m_profile = new QWebEngineProfile(this);
        m_profile->setHttpCacheType(QWebEngineProfile::NoCache);
        m_profile->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
        m_profile->installUrlSchemeHandler(kScheme, new HandBackRefusal(m_profile));
    }
    return m_profile;
}

LearningRecordWebPage::~LearningRecordWebPage()
{
    if (LearningRecordPages::page() == this)
        LearningRecordPages::setPage(nullptr);
    // The page goes before its profile.
    delete m_page.data();
    delete m_profile;
}

// Each step waits while a book opens: its renderer would take the processor from the reader's first page.
void LearningRecordWebPage::load(const QUrl &url)
{
    ReaderOpeningGate::whenReleased(this, [this, url] { loadNow(url); });
}

void LearningRecordWebPage::runJavaScript(const QString &script)
{
    ReaderOpeningGate::whenReleased(this, [this, script] { runJavaScriptNow(script); });
}

void LearningRecordWebPage::drop()
{
    ReaderOpeningGate::whenReleased(this, [this] { dropNow(); });
}

void LearningRecordWebPage::loadNow(const QUrl &url)
{
    if (!m_page) {
        m_page = new HiddenPage(profile(), &m_handler);
        connect(m_page, &QWebEnginePage::loadingChanged, this, [this](const QWebEngineLoadingInfo &info) {
            // Only the end of the latest step counts: a load cut short by the
            // next one says nothing about that one.
            if (info.status() == QWebEngineLoadingInfo::LoadStartedStatus ||
                info.status() == QWebEngineLoadingInfo::LoadStoppedStatus || info.url() != m_loadUrl ||
                m_loadStep != m_step)
                return;
            m_loadUrl = QUrl();
            stepFinished();
        });
    }
    m_loadStep = ++m_step;
    m_loadUrl = url;
    m_page->load(url);
}

void LearningRecordWebPage::runJavaScriptNow(const QString &script)
{
    if (!m_page)
        return;
    const quint64 step = ++m_step;
    m_page->runJavaScript(script, [self = QPointer<LearningRecordWebPage>(this), step](const QVariant &) {
        if (self && self->m_step == step)
            self->stepFinished();
    });
}

void LearningRecordWebPage::stepFinished()
{
    if (m_stepFinished)
        m_stepFinished();
}

void LearningRecordWebPage::dropNow()
{
    if (!m_page)
        return;
    QWebEnginePage *page = m_page.data();
    m_page.clear();
    page->setHtml(QString());
    page->deleteLater();
}

void LearningRecordWebPage::setNavigationHandler(NavigationHandler handler)
{
    m_handler = std::move(handler);
}

void LearningRecordWebPage::setStepFinishedHandler(StepFinishedHandler handler)
{
    m_stepFinished = std::move(handler);
}
