/*
 * Extends the web engine's page so that the owning screen decides on navigations through a
 * callback, while certificate errors, stopped web processes, new windows and file inputs are
 * handled here.
 */
#include "ui/portal/PortalWebPage.h"

#include "core/state/SessionState.h"
#include "core/ui/KLAlert.h"
#include "core/ui/UiLog.h"
#include "core/util/LocalizedStrings.h"
#include "ui/common/FileChooser.h"

#include <QWebEngineCertificateError>
#include <QWebEngineView>

PortalWebPage::PortalWebPage(QWebEngineProfile *profile, QObject *parent) : QWebEnginePage(profile, parent)
{
    // The signal hands over a const object and rejecting is not const, so a copy is used; copies
    // share the same pending error.
    connect(this, &QWebEnginePage::certificateError, this,
            [](const QWebEngineCertificateError &error) { QWebEngineCertificateError(error).rejectCertificate(); });
    // A page whose web process could not start or stopped would stay blank: the user is told.
    connect(this, &QWebEnginePage::renderProcessTerminated, this,
            [](RenderProcessTerminationStatus status, int exitCode) {
                // An ordinary end of the process is no failure and raises no alert.
                if (status == NormalTerminationStatus)
                    return;
                qCWarning(lcUi) << "A web page's process stopped, status" << status << "exit code" << exitCode;
                KLAlert::displayAlert(SessionState::shared().strAppName(), CustomLocalizedString("ID_WEB_PAGE_STOPPED"),
                                      CustomLocalizedString("ID_ALERT_BUTTON_TITLE_OK"));
            });
}

bool PortalWebPage::acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame)
{
    // Without a decider every navigation loads.
    return m_decider ? m_decider(url, type, isMainFrame) : true;
}

QWebEnginePage *PortalWebPage::createWindow(WebWindowType)
{
    // What a page would open in a new window replaces the current page.
    return this;
}

QStringList PortalWebPage::chooseFiles(FileSelectionMode, const QStringList &, const QStringList &)
{
    // The mode and the accepted types are ignored; an empty path, as after a cancel, gives an
    // empty list.
    const QString file =
        FileChooser::chooseExistingFileNow(QWebEngineView::forPage(this), SessionState::shared().strAppName(), {});
    return file.isEmpty() ? QStringList() : QStringList{file};
}
