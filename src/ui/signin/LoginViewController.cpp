/*
 * Drives a sign-in screen whose company, single sign-on and password forms share one stack, where
 * the stack's index is the record of which form is up. viewDidLoad builds and wires the forms;
 * viewWillAppear then restyles the controls and lets SignInRules choose the form. User edits feed
 * the button rule of that form, and Enter goes through the same button. Disabled user name and
 * password fields double as the mark of a running sign-in: btnLoginPressed sets it, and a failure,
 * a segue or the single sign-on fall-back lifts it. Lookup results and failure codes are brought
 * to the main queue before they touch a widget.
 */
#include "ui/signin/LoginViewController.h"

#include "core/services/SSOLoginData.h"
#include "core/services/ServiceResponseCode.h"
#include "core/services/SessionDependencies.h"
#include "core/services/TenantConfigurationServices.h"
#include "core/services/TokenServices.h"
#include "core/services/UtilityNetwork.h"
#include "core/services/WebServices.h"
#include "core/state/SessionState.h"
#include "core/state/SettingsStore.h"
#include "core/ui/KLAlert.h"
#include "core/ui/UtilityLoaders.h"
#include "core/ui/UtilityScreens.h"
#include "core/util/LocalizedStrings.h"
#include "platform/MainQueue.h"
#include "ui/shell/StoryboardSegue.h"
#include "ui/signin/SignInLook.h"
#include "ui/signin/SsoSignInPanel.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QThread>
#include <QVBoxLayout>

namespace {

// Shared by the logo and the form stack, so both keep the same left and right edges in the centred
// column.
constexpr int kFormWidth = 320;
// The company lookup starts this long after the loader is up.
constexpr int kCompanyLookupDelayMs = 500;

// Positions in m_forms. viewDidLoad inserts the pages by these values, and currentForm and
// switchToForm translate between them and SignInRules::Form, so a new form needs an entry in all
// of these places.
enum FormIndex { CompanyIndex = 0, SingleSignOnIndex = 1, PasswordIndex = 2 };

// Takes the key of a localized string, not the text itself; the title is the app name and the
// single button is OK.
void alertWithKey(const char *key)
{
    KLAlert::displayAlert(SessionState::shared().strAppName(), CustomLocalizedString(key),
                          CustomLocalizedString("ID_ALERT_BUTTON_TITLE_OK"));
}

} // namespace

// The fields and buttons are made here and not in viewDidLoad, so their accessors return real
// widgets before the view is loaded. The single sign-on controls differ: they belong to the panel,
// which viewDidLoad creates.
LoginViewController::LoginViewController(QWidget *parent)
    : ViewController(parent), m_textfieldCompanyName(new QLineEdit), m_textfieldUsername(new QLineEdit),
      m_textfieldPassword(new QLineEdit), m_btnSubmitCompanyName(new QPushButton), m_btnLogin(new QPushButton),
      m_btnForgotPassword(new QPushButton)
{
    setObjectName(QStringLiteral("LoginViewController"));
    m_textfieldCompanyName->setObjectName(QStringLiteral("textfieldCompanyName"));
    m_textfieldUsername->setObjectName(QStringLiteral("textfieldUsername"));
    m_textfieldPassword->setObjectName(QStringLiteral("textfieldPassword"));
    m_btnSubmitCompanyName->setObjectName(QStringLiteral("btnSubmitCompanyName"));
    m_btnLogin->setObjectName(QStringLiteral("btnLogin"));
    m_btnForgotPassword->setObjectName(QStringLiteral("btnForgotPassword"));
    // Never shown in clear and never copied out (a password field allows no copy).
    m_textfieldPassword->setEchoMode(QLineEdit::Password);
}

void LoginViewController::viewDidLoad()
{
    ViewController::viewDidLoad();
    SignInLook::paintScreenBackground(this);

    m_imageViewCompanyLogo = new QLabel(this);
    m_imageViewCompanyLogo->setObjectName(QStringLiteral("imageViewCompanyLogo"));
    m_imageViewCompanyLogo->setAlignment(Qt::AlignCenter);
    m_imageViewCompanyLogo->setFixedSize(kFormWidth, 72);

    m_forms = new QStackedWidget(this);
    m_forms->setObjectName(QStringLiteral("signInForms"));
    m_forms->setFixedWidth(kFormWidth);
    m_ssoSignInPanel = new SsoSignInPanel(this);
    // Pages go in by ascending index because QStackedWidget appends when the index is past its
    // end. Inserting PasswordIndex (2) into an empty stack would put that page at 0, and the
    // indexes would no longer match the enum.
    m_forms->insertWidget(CompanyIndex, makeCompanyForm());
    m_forms->insertWidget(SingleSignOnIndex, m_ssoSignInPanel);
    m_forms->insertWidget(PasswordIndex, makePasswordForm());

    auto *column = new QVBoxLayout(this);
    // The stretches 2 and 3 share out the spare height and keep the form a little above the
    // middle: of 500 spare pixels, about 200 go above the logo and 300 between the form and the
    // powered-by line.
    column->addStretch(2);
    column->addWidget(m_imageViewCompanyLogo, 0, Qt::AlignHCenter);
    column->addSpacing(24);
    column->addWidget(m_forms, 0, Qt::AlignHCenter);
    column->addStretch(3);
    m_poweredBy = SignInLook::PoweredByLine::make(this);
    column->addWidget(m_poweredBy.line, 0, Qt::AlignHCenter);
    column->addSpacing(16);

    for (QLineEdit *field :
         {m_textfieldCompanyName, m_textfieldUsername, m_textfieldPassword, m_ssoSignInPanel->textfieldDunmereSSO()}) {
        // textEdited fires for the user's edits only, not for setText or clear. Code that changes
        // a field itself must therefore set the button state where it matters, and the cut in
        // controlTextDidChange does not call itself again.
        connect(field, &QLineEdit::textEdited, this, [this, field] { controlTextDidChange(field); });
        connect(field, &QLineEdit::returnPressed, this, &LoginViewController::pressFormButton);
    }
    connect(m_btnLogin, &QPushButton::clicked, this, &LoginViewController::btnLoginPressed);
    connect(m_btnForgotPassword, &QPushButton::clicked, this, &LoginViewController::btnForgotPasswordPressed);
    connect(m_btnSubmitCompanyName, &QPushButton::clicked, this, &LoginViewController::btnSubmitCompanyNamePressed);
    connect(m_poweredBy.link, &QPushButton::clicked, this, &LoginViewController::btnDodiziPoweredByLinkPressed);

    // Tab: the form's fields, its button, the forgotten-password link, the powered-by link.
    setTabOrder(m_textfieldUsername, m_textfieldPassword);
    // setTabOrder works only between widgets of one window, so these calls come after the forms
    // are in the stack. Each chain is built front to back, since a call places its second widget
    // right after its first.
    setTabOrder(m_textfieldPassword, m_btnLogin);
    setTabOrder(m_btnLogin, m_btnForgotPassword);
    setTabOrder(m_btnForgotPassword, m_poweredBy.link);
    setTabOrder(m_textfieldCompanyName, m_btnSubmitCompanyName);
    setTabOrder(m_btnSubmitCompanyName, m_poweredBy.link);
    setTabOrder(m_ssoSignInPanel->textfieldDunmereSSO(), m_ssoSignInPanel->btnSubmitDunmereSSO());
    setTabOrder(m_ssoSignInPanel->btnSubmitDunmereSSO(), m_poweredBy.link);

    Utility::presentViewController(this);
    // Both fields start empty and no edit has run the button rule yet, so the buttons are turned
    // off by hand. The single sign-on button gets its state in viewWillAppear.
    SignInLook::setButtonUsable(m_btnLogin, false);
    SignInLook::setButtonUsable(m_btnSubmitCompanyName, false);
}

// Returns a page without a parent; the stack takes ownership when viewDidLoad inserts it.
QWidget *LoginViewController::makeCompanyForm()
{
    m_companyForm = new QWidget;
    m_companyForm->setObjectName(QStringLiteral("viewCompanyTenant"));
    m_labelCompanyName = new QLabel(m_companyForm);
    m_labelCompanyName->setObjectName(QStringLiteral("labelCompanyName"));
    m_labelCompanyName->setAlignment(Qt::AlignCenter);
    m_labelCompanyName->setWordWrap(true);
    m_boxCompanyName = SignInLook::fieldBox(m_textfieldCompanyName, "ID_COMPANYNAME_PLACEHOLDER",
                                            QStringLiteral("boxCompanyName"), m_companyForm);
    m_btnSubmitCompanyName->setParent(m_companyForm);
    auto *layout = new QVBoxLayout(m_companyForm);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(14);
    layout->addWidget(m_labelCompanyName);
    layout->addWidget(m_boxCompanyName);
    layout->addWidget(m_btnSubmitCompanyName);
    // The stack is as tall as its tallest page, so the stretch takes the extra height and keeps
    // this shorter form at the top.
    layout->addStretch();
    return m_companyForm;
}

// Built like the company form: no parent until the stack takes it, and a closing stretch that
// holds the controls at the top.
QWidget *LoginViewController::makePasswordForm()
{
    m_passwordForm = new QWidget;
    m_passwordForm->setObjectName(QStringLiteral("viewLoginBox"));
    m_boxUsername = SignInLook::fieldBox(m_textfieldUsername, "ID_PLACEHOLDER_USERNAME", QStringLiteral("boxUsername"),
                                         m_passwordForm);
    m_boxPassword = SignInLook::fieldBox(m_textfieldPassword, "ID_PLACEHOLDER_PASSWORD", QStringLiteral("boxPassword"),
                                         m_passwordForm);
    m_btnLogin->setParent(m_passwordForm);
    m_btnForgotPassword->setParent(m_passwordForm);
    auto *layout = new QVBoxLayout(m_passwordForm);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    layout->addWidget(m_boxUsername);
    layout->addWidget(m_boxPassword);
    layout->addSpacing(4);
    layout->addWidget(m_btnLogin);
    layout->addWidget(m_btnForgotPassword, 0, Qt::AlignHCenter);
    layout->addStretch();
    return m_passwordForm;
}

// The order matters: the refusal flag is cleared before setupScreenBeforeViewAppearance reads it,
// so a fall-back to the password form counts only until the screen next appears.
void LoginViewController::viewWillAppear()
{
    ViewController::viewWillAppear();
    m_dunmereSSOInvalidUser = false;
    // Its length, not its trimmed length, decides here.
    SignInLook::setButtonUsable(btnSubmitDunmereSSO(), !textfieldDunmereSSO()->text().isEmpty());
    applyViewCustomizations();
    setupScreenBeforeViewAppearance();
    setTenantBasedFeatures();
}

// Runs on each appearance, so texts, fonts and colours are looked up again each time. It needs the
// widgets made in viewDidLoad.
void LoginViewController::applyViewCustomizations()
{
    using namespace SignInLook;
    const QColor white(Qt::white);
    const QFont buttonFont = SignInLook::font(QFont::Medium, 14);
    const QFont linkFont = SignInLook::font(QFont::Light, 11);
    styleButton(m_btnLogin, CustomLocalizedString("ID_BTN_LABEL_LOGIN"), kFormButton, white, buttonFont);
    styleButton(m_btnForgotPassword, CustomLocalizedString("ID_BTN_LABEL_FORGOT_PASSWORD"), Qt::transparent, white,
                linkFont);
    styleButton(m_btnSubmitCompanyName, CustomLocalizedString("ID_BUTTON_NEXT"), kFormButton, white, buttonFont);
    styleButton(btnSubmitDunmereSSO(), CustomLocalizedString("ID_BUTTON_NEXT"), kFormButton, white, buttonFont);
    m_poweredBy.applyLook();
    m_labelCompanyName->setText(CustomLocalizedString("ID_COMPANYNAME_LABEL"));
    m_labelCompanyName->setFont(SignInLook::font(QFont::Medium, 17));
    m_labelCompanyName->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
    styleLogo(m_imageViewCompanyLogo);
}

// Tells whether an earlier sign-in left something to go on with. For the single sign-on type that
// is an access token in the held data, and no data at all counts as unknown; for other types it is
// a user name entry in the app settings, whose key is itself read from the localized strings.
bool LoginViewController::knownUser() const
{
    SSOLoginData *sso = SSOLoginData::sharedInstance();
    if (sso->loginType() == SSOLoginTypeDunmere) {
        // Only whether a code is held; the code itself is never read here.
        const std::optional<QVariantMap> data = sso->dicSSOData();
        return data && data->contains(QStringLiteral("accessToken"));
    }
    return SettingsStore::shared().dicAppSettings().contains(CustomLocalizedString("ID_USERDETAIL_USER_NAME"));
}

void LoginViewController::setupScreenBeforeViewAppearance()
{
    const SessionState &session = SessionState::shared();
    SignInRules::FormChoice choice;
    choice.embeddedAppId = session.strEmbeddedAppID();
    choice.singleSignOnSwitch = session.strLoginWithDunmereSSOVisibility();
    choice.singleSignOnRefused = m_dunmereSSOInvalidUser;
    choice.appUpdating = session.isAppUpdatingProcess();
    // knownUser() is asked only while the app is updating. Otherwise the value is false whatever
    // is stored, so a false here does not mean that no user is known.
    choice.knownUser = choice.appUpdating && knownUser();
    switchToForm(SignInRules::chooseForm(choice));
}

void LoginViewController::setTenantBasedFeatures()
{
    m_poweredBy.showByTenantRule();
}

// Before viewDidLoad there is no stack and the answer is Password, which is also the answer for
// any index other than the first two.
SignInRules::Form LoginViewController::currentForm() const
{
    switch (m_forms ? m_forms->currentIndex() : PasswordIndex) {
    case CompanyIndex:
        return SignInRules::Form::Company;
    case SingleSignOnIndex:
        return SignInRules::Form::SingleSignOn;
    default:
        return SignInRules::Form::Password;
    }
}

// Needs the stack, so it may only be called once the view is loaded.
void LoginViewController::switchToForm(SignInRules::Form form)
{
    const int shownBefore = m_forms->currentIndex();
    switch (form) {
    case SignInRules::Form::Company:
        m_forms->setCurrentIndex(CompanyIndex);
        break;
    case SignInRules::Form::SingleSignOn:
        m_forms->setCurrentIndex(SingleSignOnIndex);
        break;
    case SignInRules::Form::Password:
        m_forms->setCurrentIndex(PasswordIndex);
        break;
    }
    // A refresh that keeps the form (the start's update check ending, a sheet closing over it) leaves the
    // keyboard in the field the pupil is typing in.
    const QWidget *focus = window() ? window()->focusWidget() : nullptr;
    // Both conditions must hold to leave the focus alone: the same form, and the focus inside it.
    // With the password form up and the caret in the password field, a refresh ends here; without
    // this return the caret would jump to the user name.
    if (m_forms->currentIndex() == shownBefore && focus && m_forms->currentWidget()->isAncestorOf(focus))
        return;
    focusFormField();
}

// The password form starts at the user name; showPasswordFormWithUserName, which fills that name
// in, sets its own focus instead.
void LoginViewController::focusFormField()
{
    switch (currentForm()) {
    case SignInRules::Form::Company:
        m_textfieldCompanyName->setFocus();
        break;
    case SignInRules::Form::SingleSignOn:
        textfieldDunmereSSO()->setFocus();
        break;
    case SignInRules::Form::Password:
        m_textfieldUsername->setFocus();
        break;
    }
}

void LoginViewController::showEvent(QShowEvent *event)
{
    ViewController::showEvent(event);
    // A screen loaded before a segue put it in the window lost the focus it
    // was given: the form's field takes it when the screen is first shown.
    if (!m_shownOnce) {
        // Done for the first show only, so hiding and showing the window later does not move the
        // caret.
        m_shownOnce = true;
        focusFormField();
    }
}

// Valid only after viewDidLoad, because the panel pointer is null until then. The same holds for
// btnSubmitDunmereSSO.
QLineEdit *LoginViewController::textfieldDunmereSSO() const
{
    return m_ssoSignInPanel->textfieldDunmereSSO();
}

QPushButton *LoginViewController::btnSubmitDunmereSSO() const
{
    return m_ssoSignInPanel->btnSubmitDunmereSSO();
}

void LoginViewController::controlTextDidChange(QLineEdit *field)
{
    performEnableDisableOperationforCurrentEditingTextfield(field);
    // A limit of 0 means no cut, which is the case for the company and single sign-on fields. The
    // limits are compared with QString::size(), which counts UTF-16 units, so a character outside
    // the basic plane takes two.
    const int limit = field == m_textfieldUsername   ? SignInRules::kUserNameLimit
                      : field == m_textfieldPassword ? SignInRules::kPasswordLimit
                                                     : 0;
    if (limit > 0 && field->text().size() > limit)
        field->setText(SignInRules::cutToUnits(field->text(), limit));
}

// The form that is up picks the button, and the field supplies the text. Blanks do not count:
// three spaces trim to nothing and leave the company or single sign-on button off.
void LoginViewController::performEnableDisableOperationforCurrentEditingTextfield(QLineEdit *field)
{
    const bool hasText = !SignInRules::trimmed(field->text()).isEmpty();
    switch (currentForm()) {
    case SignInRules::Form::Company:
        SignInLook::setButtonUsable(m_btnSubmitCompanyName, hasText);
        return;
    case SignInRules::Form::SingleSignOn:
        SignInLook::setButtonUsable(btnSubmitDunmereSSO(), hasText);
        return;
    case SignInRules::Form::Password:
        break;
    }
    // Stays false for a field that is not part of the password form. The rule takes the edited
    // field's text first and the other field's second, so one of them being filled is judged
    // together with the other.
    bool usable = false;
    if (field == m_textfieldPassword)
        usable = SignInRules::passwordFormButtonUsable(field->text(), m_textfieldUsername->text());
    else if (field == m_textfieldUsername)
        usable = SignInRules::passwordFormButtonUsable(field->text(), m_textfieldPassword->text());
    SignInLook::setButtonUsable(m_btnLogin, usable);
}

// Going through click() runs the same slot as the mouse, so Enter gets the same checks and alerts.
void LoginViewController::pressFormButton()
{
    QPushButton *button = nullptr;
    switch (currentForm()) {
    case SignInRules::Form::Company:
        button = m_btnSubmitCompanyName;
        break;
    case SignInRules::Form::SingleSignOn:
        button = btnSubmitDunmereSSO();
        break;
    case SignInRules::Form::Password:
        button = m_btnLogin;
        break;
    }
    if (button->isEnabled())
        button->click();
}

void LoginViewController::btnLoginPressed()
{
    // A sign-in runs (or the automatic sign-in holds the fields).
    if (!m_textfieldUsername->isEnabled())
        return;
    // Trimming is for this test only: a user name of blanks is turned away, while " user1" passes
    // and is sent with its leading blank.
    if (SignInRules::trimmed(m_textfieldUsername->text()).isEmpty()) {
        alertWithKey("ID_ENTER_USERNAME_MSG");
        return;
    }
    if (SignInRules::trimmed(m_textfieldPassword->text()).isEmpty()) {
        alertWithKey("ID_ENTER_PASSWORD_MSG");
        return;
    }
    // Tested before anything is changed, so a press without a connection leaves the fields enabled
    // and the single sign-on data in place.
    if (!Utility::checkInternetConnectivity()) {
        KLAlert::showNetworkErrorMessage();
        return;
    }
    Utility::startHSLoaderInView(this);
    // A sign-in by user name and password ends any single-sign-on session.
    SSOLoginData::sharedInstance()->clearAllSSOData();
    // Disabled before the sign-in is handed over: this blocks a second press, and a failure
    // reported straight away finds the fields ready to be enabled again.
    m_textfieldUsername->setEnabled(false);
    m_textfieldPassword->setEnabled(false);
    // The values as typed, blanks included.
    sessionDependencies().loginWithUsername(m_textfieldUsername->text(), m_textfieldPassword->text(),
                                            UserLoginActionSignIn, {});
}

// setText does not run the edit handler, so neither the length limits nor the button rule apply to
// these values. The disabled user name also makes btnLoginPressed return at once.
void LoginViewController::showSignInInDisabledFields(const QString &userName, const QString &password)
{
    m_textfieldUsername->setText(userName);
    // Masked like any password; the field allows no copy.
    m_textfieldPassword->setText(password);
    m_textfieldUsername->setEnabled(false);
    m_textfieldPassword->setEnabled(false);
}

void LoginViewController::updateUIOnLoginFailureWithCode(int code)
{
    // On the screen's own thread the work is finished when this returns; from another thread it is
    // only queued, so the caller must not count on the fields having changed yet.
    if (QThread::currentThread() == thread()) {
        doUpdateUIOnLoginFailureWithCode(code);
        return;
    }
    QPointer<LoginViewController> screen(this);
    MainQueue::async(screen.data(), [screen, code] { screen->doUpdateUIOnLoginFailureWithCode(code); });
}

void LoginViewController::doUpdateUIOnLoginFailureWithCode(int code)
{
    // Enabled first, because a disabled field cannot take the focus given at the end.
    m_textfieldUsername->setEnabled(true);
    m_textfieldPassword->setEnabled(true);
    // Offline says nothing about the values, so both stay, with the button usable for another try.
    // Any other code empties the password, and 3003 the user name as well. The focus follows from
    // that: 3003 ends in the user name, another refusal or offline with both filled ends in the
    // password.
    if (code != ServiceResponseCodeOffline) {
        m_textfieldPassword->clear();
        if (code == 3003)
            m_textfieldUsername->clear();
        // clear() does not run the edit handler, so the button is turned off here by hand.
        SignInLook::setButtonUsable(m_btnLogin, false);
    }
    Utility::stopHSLoaderInView(this);
    // The disabled fields lost the keyboard: it comes back to the field to
    // type into again (the alert, when one is open, gives it back there).
    (m_textfieldUsername->text().isEmpty() ? m_textfieldUsername : m_textfieldPassword)->setFocus(Qt::OtherFocusReason);
}

void LoginViewController::btnForgotPasswordPressed()
{
    performSegueWithIdentifier(QString::fromLatin1(kLoginToForgotPasswordSegue));
}

void LoginViewController::btnDodiziPoweredByLinkPressed()
{
    SignInLook::openPoweredByLink();
}

void LoginViewController::prepareForSegue(StoryboardSegue *segue)
{
    ViewController::prepareForSegue(segue);
    // Anything still needed from these fields must be copied before the segue starts, as
    // partnerPageOpened does with the single sign-on name.
    m_textfieldUsername->clear();
    m_textfieldPassword->clear();
    textfieldDunmereSSO()->clear();
    // A sign-in held the fields; the screen comes back (after a sign-out,
    // or from the partner's page) ready for the next user.
    m_textfieldUsername->setEnabled(true);
    m_textfieldPassword->setEnabled(true);
    Utility::stopHSLoaderInView(this);
    m_textfieldUsername->setFocus();
    // The fields were emptied by code, so the button rule is run by hand. It acts on the button of
    // the form that is up.
    performEnableDisableOperationforCurrentEditingTextfield(m_textfieldUsername);
    performEnableDisableOperationforCurrentEditingTextfield(m_textfieldPassword);
}

void LoginViewController::btnSubmitCompanyNamePressed()
{
    // The connection is tested before the name, so an offline user with an empty field sees the
    // network message, not the one about the company name.
    if (!Utility::checkInternetConnectivity()) {
        KLAlert::showNetworkErrorMessage();
        return;
    }
    const QString companyName = SignInRules::trimmed(m_textfieldCompanyName->text());
    if (companyName.isEmpty()) {
        alertWithKey("ID_INVALID_COMPANYNAME");
        return;
    }
    // The window takes no input until the lookup answers (up to 30 seconds);
    // the lookup itself runs off the main queue, so the window keeps painting.
    setEnabled(false);
    Utility::startHSLoaderInView(this);
    // The screen can be destroyed while the lookup runs. The guarded pointer turns null then, and
    // the answer is dropped below.
    QPointer<LoginViewController> screen(this);
    MainQueue::after(kCompanyLookupDelayMs, this, [screen, companyName] {
        TenantConfigurationServices::getTenantConfigurationDataForCompanyName(
            companyName, [screen](bool success, int code) {
                // The answer is moved to the main queue first; the guarded pointer is tested and
                // the widgets are touched only there.
                MainQueue::async([screen, success, code] {
                    if (!screen)
                        return;
                    // Undone for success and failure alike, and before any focus is set, since a
                    // disabled window's fields cannot take it.
                    Utility::stopHSLoaderInView(screen.data());
                    screen->setEnabled(true);
                    if (success) {
                        // Goes straight to the password form without asking SignInRules again; the
                        // change of form also puts the caret in the user name.
                        screen->switchToForm(SignInRules::Form::Password);
                        return;
                    }
                    // On failure the company form stays up with the typed name, ready to be
                    // corrected. The focus is set before the message is displayed.
                    screen->m_textfieldCompanyName->setFocus();
                    WebServices::singletonInstance()->displayMessageForErrorCode(code);
                });
            });
    });
}

void LoginViewController::onClickLoginWithSSOWithType(int type)
{
    m_ssoSignInPanel->onClickLoginWithSSOWithType(type);
}

void LoginViewController::partnerPageOpened()
{
    // Must come before the segue: prepareForSegue empties this field, and the name would be lost
    // for the fall-back.
    m_ssoUserNameAtPageOpen = textfieldDunmereSSO()->text();
    performSegueWithIdentifier(QString::fromLatin1(kLoginViewToExternalLoginSegue));
}

void LoginViewController::logInWithSSOData(const QVariantMap &data)
{
    m_ssoSignInPanel->logInWithSSOData(data);
}

// With "user1" kept and "u-77" from the partner the form shows "user1"; with nothing kept it shows
// "u-77".
void LoginViewController::showPasswordFormWithUserName(const QString &userName)
{
    // The name typed into the single-sign-on form, kept as the page opened;
    // the partner's own name only when none was kept.
    const QString shown = m_ssoUserNameAtPageOpen.isEmpty() ? userName : m_ssoUserNameAtPageOpen;
    // Set directly and not through switchToForm, which would put the caret in the user name; that
    // is filled in here, so the password is what is left to type.
    m_forms->setCurrentIndex(PasswordIndex);
    m_textfieldPassword->setFocus();
    m_textfieldUsername->setText(shown);
    m_textfieldUsername->setEnabled(true);
    m_textfieldPassword->setEnabled(true);
    // Stays set until viewWillAppear next runs and chooses the form afresh.
    m_dunmereSSOInvalidUser = true;
}
