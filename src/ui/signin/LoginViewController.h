#pragma once

#include "core/ui/ScreenInterfaces.h"
#include "ui/shell/ViewController.h"
#include "ui/signin/SignInLook.h"
#include "ui/signin/SignInRules.h"

class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class SsoSignInPanel;

// The sign-in window: one of three forms in a stack (company, single sign-on,
// user name and password), chosen each time the screen is about to appear,
// and the powered-by line. A password sign-in hands the typed values to the
// sign-in chain in mode 1; the company step looks the tenant up and moves on
// to the password form; the single-sign-on form checks the user with the
// partner and opens the partner's page (LoginWebVC). Every segue leaving the
// screen empties its user name, password and single-sign-on fields.
class LoginViewController : public ViewController, public IdentifiedScreen, public SignInForm, public SingleSignOnScreen
{
    Q_OBJECT
    Q_INTERFACES(IdentifiedScreen SignInForm SingleSignOnScreen)
public:
    static constexpr char kLoginToForgotPasswordSegue[] = "LoginToForgotPasswordIdentifier";
    static constexpr char kLoginViewToExternalLoginSegue[] = "LoginViewToExternalLoginIdentifier";

    explicit LoginViewController(QWidget *parent = nullptr);

    ScreenKind screenKind() const override { return ScreenKind::SignIn; }
    void showSignInInDisabledFields(const QString &userName, const QString &password) override;
    // May be called from any queue; the work is done on the main queue.
    void updateUIOnLoginFailureWithCode(int code) override;

    // The single sign-on (type 5): the partner's hand-over and the fall-back.
    void onClickLoginWithSSOWithType(int type);
    void logInWithSSOData(const QVariantMap &data) override;
    void showPasswordFormWithUserName(const QString &userName) override;
    // The partner's page is about to open: keeps the single-sign-on name for
    // the fall-back, then performs the segue that leaves for the page.
    void partnerPageOpened();

    void viewWillAppear() override;
    void prepareForSegue(StoryboardSegue *segue) override;

    // The form up now.
    SignInRules::Form currentForm() const;
    void switchToForm(SignInRules::Form form);
    bool dunmereSSOInvalidUser() const { return m_dunmereSSOInvalidUser; }

    QLineEdit *textfieldUsername() const { return m_textfieldUsername; }
    QLineEdit *textfieldPassword() const { return m_textfieldPassword; }
    QLineEdit *textfieldCompanyName() const { return m_textfieldCompanyName; }
    QLineEdit *textfieldDunmereSSO() const;
    QPushButton *btnLogin() const { return m_btnLogin; }
    QPushButton *btnForgotPassword() const { return m_btnForgotPassword; }
    QPushButton *btnSubmitCompanyName() const { return m_btnSubmitCompanyName; }
    QPushButton *btnSubmitDunmereSSO() const;
    QPushButton *btnDodiziPoweredBy() const { return m_poweredBy.link; }
    SsoSignInPanel *ssoSignInPanel() const { return m_ssoSignInPanel; }

public Q_SLOTS:
    void btnLoginPressed();
    void btnForgotPasswordPressed();
    void btnDodiziPoweredByLinkPressed();
    void btnSubmitCompanyNamePressed();

protected:
    void viewDidLoad() override;
    void showEvent(QShowEvent *event) override;

private:
    QWidget *makeCompanyForm();
    QWidget *makePasswordForm();
    void applyViewCustomizations();
    void setupScreenBeforeViewAppearance();
    void setTenantBasedFeatures();
    // A user's edit of a field: the button rule on the text as typed, then the cut.
    void controlTextDidChange(QLineEdit *field);
    void performEnableDisableOperationforCurrentEditingTextfield(QLineEdit *field);
    // Enter in a field presses the button of the form up, when it is usable.
    void pressFormButton();
    // The field of the form up takes the keyboard focus.
    void focusFormField();
    void doUpdateUIOnLoginFailureWithCode(int code);
    bool knownUser() const;

    bool m_dunmereSSOInvalidUser = false;
    bool m_shownOnce = false;
    // The single-sign-on name as the partner's page opened.
    QString m_ssoUserNameAtPageOpen;
    QStackedWidget *m_forms = nullptr;
    QWidget *m_companyForm = nullptr;
    QWidget *m_passwordForm = nullptr;
    SsoSignInPanel *m_ssoSignInPanel = nullptr;
    QLabel *m_imageViewCompanyLogo = nullptr;
    QLabel *m_labelCompanyName = nullptr;
    QFrame *m_boxCompanyName = nullptr;
    QFrame *m_boxUsername = nullptr;
    QFrame *m_boxPassword = nullptr;
    QLineEdit *m_textfieldCompanyName = nullptr;
    QLineEdit *m_textfieldUsername = nullptr;
    QLineEdit *m_textfieldPassword = nullptr;
    QPushButton *m_btnSubmitCompanyName = nullptr;
    QPushButton *m_btnLogin = nullptr;
    QPushButton *m_btnForgotPassword = nullptr;
    SignInLook::PoweredByLine m_poweredBy;
};
