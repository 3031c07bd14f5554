/*
 * Builds the forgotten-password form, checks the typed name and sends the request in the
 * background. viewDidLoad() makes the controls and wires them up, while viewWillAppear() gives
 * them their texts and look. A press on Submit passes the connection and empty-name checks, covers
 * the sheet with a loader, and queues the tenant configuration lookup followed by the password
 * request. The results come back through the main queue to resetForm(), which lifts the loader.
 * The sheet may be closed meanwhile, so the queued work holds it by a QPointer.
 */
#include "ui/signin/ForgotPasswordViewController.h"

#include "core/services/ForgetPasswordServices.h"
#include "core/services/TenantConfigurationServices.h"
#include "core/services/UtilityNetwork.h"
#include "core/services/WebServices.h"
#include "core/state/Queues.h"
#include "core/state/SessionState.h"
#include "core/ui/KLAlert.h"
#include "core/ui/UtilityLoaders.h"
#include "core/ui/UtilityScreens.h"
#include "core/util/LocalizedStrings.h"
#include "core/util/ValueText.h"
#include "platform/MainQueue.h"
#include "platform/SerialQueue.h"
#include "ui/signin/SignInLook.h"
#include "ui/signin/SignInRules.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Shared by the logo and the form, so the two line up in the centred column.
constexpr int kFormWidth = 320;

} // namespace

// Makes no controls: the member pointers stay null until viewDidLoad() has run.
ForgotPasswordViewController::ForgotPasswordViewController(QWidget *parent) : ViewController(parent)
{
    setObjectName(QStringLiteral("ForgotPasswordViewController"));
}

void ForgotPasswordViewController::viewDidLoad()
{
    ViewController::viewDidLoad();
    SignInLook::paintScreenBackground(this);

    m_imageViewForgotPasswordLogo = new QLabel(this);
    m_imageViewForgotPasswordLogo->setObjectName(QStringLiteral("imageViewForgotPasswordLogo"));
    m_imageViewForgotPasswordLogo->setAlignment(Qt::AlignCenter);
    m_imageViewForgotPasswordLogo->setFixedSize(kFormWidth, 72);
    m_labelForgotPassword = new QLabel(this);
    m_labelForgotPassword->setObjectName(QStringLiteral("labelForgotPassword"));
    m_labelForgotPassword->setAlignment(Qt::AlignCenter);
    m_labelForgotPassword->setWordWrap(true);
    m_textfieldUsername = new QLineEdit;
    m_textfieldUsername->setObjectName(QStringLiteral("textfieldUsername"));
    m_boxForgotPassword =
        SignInLook::fieldBox(m_textfieldUsername, "ID_PLACEHOLDER_USERNAME", QStringLiteral("boxForgotPassword"), this);
    m_btnSubmitForgotPassword = new QPushButton(this);
    m_btnSubmitForgotPassword->setObjectName(QStringLiteral("btnSubmitForgotPassword"));
    m_btnCancelForgotPassword = new QPushButton(this);
    m_btnCancelForgotPassword->setObjectName(QStringLiteral("btnCancelForgotPassword"));

    auto *form = new QWidget(this);
    form->setObjectName(QStringLiteral("viewUserForm"));
    form->setFixedWidth(kFormWidth);
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    buttons->addWidget(m_btnCancelForgotPassword);
    buttons->addWidget(m_btnSubmitForgotPassword);
    // Labels and buttons were made as children of the screen; once this layout takes them, Qt
    // moves them under `form`, and its fixed width then bounds them.
    auto *formLayout = new QVBoxLayout(form);
    formLayout->setContentsMargins(0, 0, 0, 0);
    formLayout->setSpacing(14);
    formLayout->addWidget(m_labelForgotPassword);
    formLayout->addWidget(m_boxForgotPassword);
    formLayout->addLayout(buttons);

    m_poweredBy = SignInLook::PoweredByLine::make(this);

    auto *column = new QVBoxLayout(this);
    // The stretches share the spare height 2 to 3, which puts the form above the middle: of 500
    // spare pixels, 200 go above the logo and 300 below the form.
    column->addStretch(2);
    column->addWidget(m_imageViewForgotPasswordLogo, 0, Qt::AlignHCenter);
    column->addSpacing(24);
    column->addWidget(form, 0, Qt::AlignHCenter);
    column->addStretch(3);
    column->addWidget(m_poweredBy.line, 0, Qt::AlignHCenter);
    column->addSpacing(16);

    // textEdited comes from the user's typing and not from setText() or clear(). The slot can
    // therefore shorten the text without calling itself, but code that empties the field must set
    // Submit's state on its own.
    connect(m_textfieldUsername, &QLineEdit::textEdited, this, &ForgotPasswordViewController::controlTextDidChange);
    connect(m_textfieldUsername, &QLineEdit::returnPressed, this, [this] {
        if (m_btnSubmitForgotPassword->isEnabled())
            m_btnSubmitForgotPassword->click();
    });
    connect(m_btnSubmitForgotPassword, &QPushButton::clicked, this,
            &ForgotPasswordViewController::btnSubmitForgotPasswordPressed);
    connect(m_btnCancelForgotPassword, &QPushButton::clicked, this,
            &ForgotPasswordViewController::btnCancelForgotPasswordPressed);
    connect(m_poweredBy.link, &QPushButton::clicked, this,
            &ForgotPasswordViewController::btnDodiziPoweredByLinkPressed);
    // The Tab key follows the order in which the buttons were laid out: Cancel, then Submit.
    setTabOrder(m_textfieldUsername, m_btnCancelForgotPassword);
    setTabOrder(m_btnCancelForgotPassword, m_btnSubmitForgotPassword);
    setTabOrder(m_btnSubmitForgotPassword, m_poweredBy.link);

    // Comes after the controls are built, because showing the screen can run viewWillAppear(),
    // which uses them. The view already counts as loaded here, so a nested loadViewIfNeeded()
    // returns at once.
    Utility::presentViewController(this);
    SignInLook::setButtonUsable(m_btnSubmitForgotPassword, false);
    m_textfieldUsername->setFocus();
}

void ForgotPasswordViewController::showEvent(QShowEvent *event)
{
    // The base class goes first: on the first showing it runs viewWillAppear(), so the controls
    // have their texts and look before the field gets the focus. The view must be loaded by then,
    // as the field is null before that.
    ViewController::showEvent(event);
    // Loaded before the segue put it in the window: the field takes the focus once shown.
    if (!m_shownOnce) {
        m_shownOnce = true;
        m_textfieldUsername->setFocus();
    }
}

void ForgotPasswordViewController::keyPressEvent(QKeyEvent *event)
{
    // Escape reaches the sheet from any of its controls (none of them takes it).
    if (event->key() == Qt::Key_Escape) {
        btnCancelForgotPasswordPressed();
        // Returning without the base class leaves the event accepted, so Escape does not travel on
        // to the screen below and act there too.
        return;
    }
    ViewController::keyPressEvent(event);
}

// Can run more than once, on the first showing and on a later return to the screen, so what it
// calls must bear repeating. It leaves the typed name alone.
void ForgotPasswordViewController::viewWillAppear()
{
    ViewController::viewWillAppear();
    applyViewCustomizations();
    setTenantBasedFeatures();
}

// The texts are set here and not in viewDidLoad(), so each appearance looks them up afresh.
void ForgotPasswordViewController::applyViewCustomizations()
{
    using namespace SignInLook;
    const QColor white(Qt::white);
    styleButton(m_btnSubmitForgotPassword, CustomLocalizedString("ID_BUTTON_SUBMIT"), kFormButton, white,
                SignInLook::font(QFont::Medium, 14));
    styleButton(m_btnCancelForgotPassword, CustomLocalizedString("ID_BUTTON_CANCEL"), QColor(167, 185, 236),
                QColor(51, 83, 173), SignInLook::font(QFont::Medium, 14));
    m_poweredBy.applyLook();
    m_labelForgotPassword->setText(CustomLocalizedString("ID_BTN_LABEL_RESET_PASSWORD"));
    m_labelForgotPassword->setFont(SignInLook::font(QFont::Normal, 17));
    m_labelForgotPassword->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
    styleLogo(m_imageViewForgotPasswordLogo);
}

void ForgotPasswordViewController::setTenantBasedFeatures()
{
    m_poweredBy.showByTenantRule();
}

void ForgotPasswordViewController::controlTextDidChange()
{
    // Untrimmed: blanks alone make Submit usable (its press then says what is missing).
    SignInLook::setButtonUsable(m_btnSubmitForgotPassword, !m_textfieldUsername->text().isEmpty());
    // A name of exactly 60 units stays untouched; a pasted one of 75 is cut to the limit. The test
    // keeps setText() away from ordinary typing, where it would move the cursor to the end at each
    // key.
    if (m_textfieldUsername->text().size() > kUserNameLimit)
        m_textfieldUsername->setText(SignInRules::cutToUnits(m_textfieldUsername->text(), kUserNameLimit));
}

void ForgotPasswordViewController::btnSubmitForgotPasswordPressed()
{
    if (!Utility::checkInternetConnectivity()) {
        KLAlert::showNetworkErrorMessage();
        return;
    }
    // The trimmed copy is what gets checked and sent; the field keeps the text as typed, so the
    // user can correct it after the alert.
    const QString userName = SignInRules::trimmedBlanksThenLineBreaks(m_textfieldUsername->text());
    if (userName.isEmpty()) {
        KLAlert::displayAlert(SessionState::shared().strAppName(), CustomLocalizedString("ID_ENTER_USERNAME_EMAIL_MSG"),
                              CustomLocalizedString("ID_ALERT_BUTTON_TITLE_OK"));
        return;
    }
    // From here on each way out must reach resetForm(), or the loader stays over the sheet. The
    // checks above return before it starts.
    Utility::startHSLoaderInView(this);
    // The embedded app ID wins when it is valid text; otherwise the one held by WebServices is
    // used. The choice is made before the work is queued, and the lambda carries its own copy.
    const QString embedded = SessionState::shared().strEmbeddedAppID();
    const QString appId =
        ValueText::isValidText(embedded) ? embedded : WebServices::singletonInstance()->strAppID().get();
    // The sheet can be closed and deleted while the request runs, so the lambdas capture this
    // pointer and not `this`. It is tested on the main queue, right before use.
    QPointer<ForgotPasswordViewController> sheet(this);
    Queues::shared().operationsQueue().async([sheet, appId, userName] {
        TenantConfigurationServices::getTenantConfigurationDataForAppID(
            appId, [sheet, userName](bool success, int code) {
                if (success) {
                    // 200 applied, 110 not: the request goes out either way.
                    ForgetPasswordServices::getPasswordForUsername(userName);
                    // Widgets may be touched on the main thread alone, so the reset is queued
                    // there. It follows the call above and does not look at any result of it.
                    MainQueue::async([sheet] {
                        if (sheet)
                            sheet->resetForm();
                    });
                    return;
                }
                // The loader stays up for the delay of 1000 ms, then comes off before the message
                // shows. The message stands outside the test on purpose of order: it appears even
                // if the sheet is gone by then.
                MainQueue::after(kResetDelayMs, [sheet, code] {
                    if (sheet)
                        sheet->resetForm();
                    WebServices::singletonInstance()->displayMessageForErrorCode(code);
                });
            });
    });
}

void ForgotPasswordViewController::resetForm()
{
    Utility::stopHSLoaderInView(this);
    m_textfieldUsername->clear();
    // Needed because clear() does not emit textEdited, so controlTextDidChange() does not run and
    // Submit would stay usable over an empty field.
    SignInLook::setButtonUsable(m_btnSubmitForgotPassword, false);
}

// Serves both the button and Escape. A request already queued is not called off: it runs to its
// end, and its callbacks skip the reset once the sheet is deleted.
void ForgotPasswordViewController::btnCancelForgotPasswordPressed()
{
    Utility::dismissViewController(this);
}

void ForgotPasswordViewController::btnDodiziPoweredByLinkPressed()
{
    SignInLook::openPoweredByLink();
}
