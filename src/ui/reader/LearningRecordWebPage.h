#pragma once

#include "core/ui/LearningRecordPage.h"

#include <QObject>
#include <QPointer>
#include <QWebEnginePage>

class QWebEngineProfile;

// The hidden learning-record page on the web engine: a page without a view,
// on an off-the-record profile of its own without an HTTP cache, both made at
// the first load. The page hands statements back by navigating to the scheme
// registered here. Its steps wait while a book opens (ReaderOpeningGate).
class LearningRecordWebPage : public QObject, public LearningRecordPage
{
public:
    // The hand-back scheme; registered before the application object is made.
    static constexpr char kScheme[] = "dodizi-tincan";
    static void registerScheme();
    // Installs the process-wide page (UiServices::installWebImplementations).
    static void install();

    explicit LearningRecordWebPage(QObject *parent = nullptr);
    ~LearningRecordWebPage() override;

    void load(const QUrl &url) override;
    void runJavaScript(const QString &script) override;
    void drop() override;
    void setNavigationHandler(NavigationHandler handler) override;
    void setStepFinishedHandler(StepFinishedHandler handler) override;

    // The current page (none before the first load and after a drop); tests.
    QWebEnginePage *currentPage() const { return m_page; }

private:
    QWebEngineProfile *profile();
    void loadNow(const QUrl &url);
    void runJavaScriptNow(const QString &script);
    void dropNow();
    void stepFinished();

    QWebEngineProfile *m_profile = nullptr;
    QPointer<QWebEnginePage> m_page;
    NavigationHandler m_handler;
    StepFinishedHandler m_stepFinished;
    quint64 m_step = 0;
    quint64 m_loadStep = 0;
    QUrl m_loadUrl;
};
