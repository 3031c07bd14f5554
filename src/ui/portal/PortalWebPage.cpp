#include "ui/portal/PortalWebPage.h"

#include <QFileDialog>
#include <QWebEngineCertificateError>
#include <QWebEngineView>

PortalWebPage::PortalWebPage(QWebEngineProfile *profile, QObject *parent) : QWebEnginePage(profile, parent)
{
    connect(this, &QWebEnginePage::certificateError, this,
            [](const QWebEngineCertificateError &error) { QWebEngineCertificateError(error).rejectCertificate(); });
}

bool PortalWebPage::acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame)
{
    return m_decider ? m_decider(url, type, isMainFrame) : true;
}

QWebEnginePage *PortalWebPage::createWindow(WebWindowType)
{
    // What a page would open in a new window replaces the current page.
    return this;
}

QStringList PortalWebPage::chooseFiles(FileSelectionMode, const QStringList &, const QStringList &)
{
    QStringList files;
    if (m_fileChooser) {
        files = m_fileChooser();
    } else {
        const QString file = QFileDialog::getOpenFileName(
            QWebEngineView::forPage(this) ? QWebEngineView::forPage(this)->window() : nullptr);
        if (!file.isEmpty())
            files.append(file);
    }
    return files.mid(0, 1);
}
