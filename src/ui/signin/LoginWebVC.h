#pragma once

#include "core/services/DunmereSSO.h"

#include <QUrl>
#include <QWidget>

#include <memory>

class QWebEngineView;

// The partner's web sign-in page, shown over the sign-in screen in a web view
// of its own off-the-record profile, which goes with the page. Every navigation of the page, a server's redirect
// included, is first asked of DunmereSSO: the return address is never loaded;
// its query gives the sign-on code (or the partner's user name, or a
// refusal), and the page closes itself.
class LoginWebVC : public QWidget
{
    Q_OBJECT
public:
    // Covers screen and loads redirectUrl; redirectUri is the return address.
    LoginWebVC(const QUrl &redirectUrl, const QUrl &redirectUri, QWidget *screen);
    ~LoginWebVC() override;

    DunmereSSO *dunmereSSO();
    QWebEngineView *webView() const { return m_webView; }

    // Deletes the cookies of the open page's profile, and no other
    // (DunmereSSO::logoutOperations); a closed page's profile is gone already.
    static void deleteProfileCookies();
    // Lets the sign-in screen open the page and DunmereSSO end the partner's
    // session (called by the web layer's start-up).
    static void install();

    // Decides one navigation: true lets the page load the address.
    bool decideNavigation(const QUrl &url);

private:
    void finish(DunmereSSO::LoginResponse response, const QString &query);

    QUrl m_redirectUri;
    QWebEngineView *m_webView;
    std::unique_ptr<DunmereSSO> m_dunmereSSO;
    bool m_finished = false;
};
