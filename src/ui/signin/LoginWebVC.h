#pragma once

#include "core/services/DunmereSSO.h"
#include "ui/shell/ViewController.h"

#include <QPointer>
#include <QUrl>

#include <memory>

class LoginViewController;
class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;
class QWebEngineProfile;
class QWebEngineView;

// The partner's web sign-in page, the storyboard scene "LoginWebVC", presented
// over the sign-in screen. It shows the partner's page in a web view of its
// own off-the-record profile, which goes with the page. Every navigation of
// the page, a server's redirect included, is first asked of DunmereSSO: the
// return address is never loaded; its query gives the sign-on code (or the
// partner's user name, or a refusal), and the page closes itself. Cancel (or
// Escape) closes it too.
class LoginWebVC : public ViewController
{
    Q_OBJECT
public:
    // A load that has not finished after this long is stopped.
    static constexpr int kLoadTimeoutMs = 30000;
    // The fall-back to the password form follows the page's closing after this long.
    static constexpr int kFallBackDelayMs = 500;

    explicit LoginWebVC(QWidget *parent = nullptr);
    ~LoginWebVC() override;

    // Set by the sign-in screen before the page is presented.
    void setLoginType(int type) { m_loginType = type; }
    int loginType() const { return m_loginType; }
    void setRedirectUrl(const QUrl &url) { m_redirectUrl = url; }
    QUrl redirectUrl() const { return m_redirectUrl; }
    void setRedirectUri(const QUrl &url) { m_redirectUri = url; }
    QUrl redirectUri() const { return m_redirectUri; }
    void setLoginVCRef(LoginViewController *screen);

    DunmereSSO *dunmereSSO();
    // The address loaded: the redirect address for type 5, none otherwise.
    QUrl strLoginPagePath() const;
    QWebEngineView *webView() const { return m_loginScreenWebView; }
    QProgressBar *loaderView() const { return m_otlLoaderView; }
    QPushButton *cancelButton() const { return m_btnCancel; }
    // The user agent the page was made with (the next request after a finished load adds " mackelora").
    QString defaultUserAgent() const { return m_defaultUserAgent; }
    QString currentUserAgent() const;

    // Deletes the cookies of the open page's profile, and no other
    // (DunmereSSO::logoutOperations); a closed page's profile is gone already.
    static void deleteProfileCookies();
    // Registers the scene, lets the sign-in screen open the page and lets
    // DunmereSSO end the partner's session (called by the web layer's start-up).
    static void install();

    // Decides one navigation: true lets the page load the address.
    bool decideNavigation(const QUrl &url);

public Q_SLOTS:
    void onCancelButtonTap();

protected:
    void viewDidLoad() override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void viewSetup();
    void loadSSOLoginPage();
    void dismissView();
    void loadStarted();
    void loadEnded(bool ok);
    void finish(DunmereSSO::LoginResponse response, const QString &query);

    int m_loginType = 0;
    QUrl m_redirectUrl;
    QUrl m_redirectUri;
    QPointer<LoginViewController> m_loginVCRef;
    std::unique_ptr<DunmereSSO> m_dunmereSSO;
    QWebEngineProfile *m_profile = nullptr;
    QWebEngineView *m_loginScreenWebView = nullptr;
    QProgressBar *m_otlLoaderView = nullptr;
    QLabel *m_title = nullptr;
    QPushButton *m_btnCancel = nullptr;
    QTimer *m_loadTimer = nullptr;
    QString m_defaultUserAgent;
    bool m_finished = false;
};
