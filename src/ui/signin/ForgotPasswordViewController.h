#pragma once

#include "ui/shell/ViewController.h"
#include "ui/signin/SignInLook.h"

class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;

// The forgotten-password sheet over the sign-in window: a user name or e-mail
// address goes to the tenant's forgotten-password service, whose alert tells
// the outcome; the sheet then empties its field and stays open until Cancel
// (or Escape). Enter presses Submit when it is usable.
class ForgotPasswordViewController : public ViewController
{
    Q_OBJECT
public:
    // The longest user name, in UTF-16 units.
    static constexpr int kUserNameLimit = 60;
    // A failed tenant configuration resets the form after this long.
    static constexpr int kResetDelayMs = 1000;

    explicit ForgotPasswordViewController(QWidget *parent = nullptr);

    void viewWillAppear() override;

    QLineEdit *textfieldUsername() const { return m_textfieldUsername; }
    QPushButton *btnSubmitForgotPassword() const { return m_btnSubmitForgotPassword; }
    QPushButton *btnCancelForgotPassword() const { return m_btnCancelForgotPassword; }
    QPushButton *btnDodiziPoweredBy() const { return m_poweredBy.link; }

public Q_SLOTS:
    void btnSubmitForgotPasswordPressed();
    void btnCancelForgotPasswordPressed();
    void btnDodiziPoweredByLinkPressed();

protected:
    void viewDidLoad() override;
    void keyPressEvent(QKeyEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void applyViewCustomizations();
    void setTenantBasedFeatures();
    void controlTextDidChange();
    // After a request: loader off, field emptied, Submit disabled.
    void resetForm();

    bool m_shownOnce = false;
    QLabel *m_imageViewForgotPasswordLogo = nullptr;
    QLabel *m_labelForgotPassword = nullptr;
    QFrame *m_boxForgotPassword = nullptr;
    QLineEdit *m_textfieldUsername = nullptr;
    QPushButton *m_btnSubmitForgotPassword = nullptr;
    QPushButton *m_btnCancelForgotPassword = nullptr;
    SignInLook::PoweredByLine m_poweredBy;
};
