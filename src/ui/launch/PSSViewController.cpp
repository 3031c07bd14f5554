/*
 * Shows a form over the current screen that asks for the user name and password of an external
 * tool, or skips itself when there is nothing to ask. viewDidLoad copies the record and product id
 * out of the launch context, then either launches the product and closes, or picks a display mode
 * and builds the widgets. viewWillAppear fills in texts, values and styles, and ends by laying out
 * the card. A save runs in delayed steps on the main queue and ends in the same dismissal as the
 * close button and Escape. That dismissal runs its work once and empties the launch state other
 * code shares.
 */
#include "ui/launch/PSSViewController.h"

#include "core/bookshelf/ProductRecord.h"
#include "core/launch/ProductLauncher.h"
#include "core/services/PSSServices.h"
#include "core/services/UtilityNetwork.h"
#include "core/state/DataFolders.h"
#include "core/state/LaunchContext.h"
#include "core/state/SessionState.h"
#include "core/ui/Browser.h"
#include "core/ui/KLAlert.h"
#include "core/ui/UiServices.h"
#include "core/ui/UtilityLoaders.h"
#include "core/ui/UtilityScreens.h"
#include "core/util/LocalizedStrings.h"
#include "core/util/SafePath.h"
#include "core/util/ValueText.h"
#include "platform/MainQueue.h"

#include <QBoxLayout>
#include <QFrame>
#include <QGridLayout>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QResizeEvent>
#include <QShortcut>

namespace {

// Looked for literally in the localized text, so a translation has to keep this marker exactly,
// angle brackets unescaped, or the tool's name will not appear.
const QString kToolNameMarker = QStringLiteral("<Tool Name>");
constexpr int kContentFontSize = 16;
constexpr int kDisableFieldsDelayMs = 300;
constexpr int kSaveDelayMs = 1000;

QString text(const char *key)
{
    return CustomLocalizedString(key);
}

void showAlert(const char *messageKey)
{
    KLAlert::displayAlert(SessionState::shared().strAppName(), text(messageKey), text("ID_ALERT_BUTTON_TITLE_OK"));
}

// Strips spaces and tabs from both ends and leaves other white space alone. For a tab, a space,
// "ab" and a space, start stops at 2 and end at 4, which leaves "ab". A text of blanks alone moves
// start up to end and gives an empty string. The save uses the result just to test for emptiness.
QString trimmedOfBlanks(const QString &value)
{
    qsizetype start = 0;
    qsizetype end = value.size();
    const auto blank = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); };
    while (start < end && blank(value.at(start)))
        ++start;
    while (end > start && blank(value.at(end - 1)))
        --end;
    return value.mid(start, end - start);
}

// Null when no screen platform is installed. Starting and stopping the loader both ask here, so
// that they name the same view.
QObject *mainContentView()
{
    ScreenPlatform *screens = UiServices::screens();
    return screens ? screens->mainContentView() : nullptr;
}

} // namespace

PSSInstructionsView::PSSInstructionsView(QWidget *parent) : QTextBrowser(parent)
{
    setObjectName(QStringLiteral("webviewPSSContent"));
    // With its own link handling off, the browser does not navigate away from the instructions on
    // a click; it still emits anchorClicked, which the connection below passes on.
    setOpenLinks(false);
    setOpenExternalLinks(false);
    setContextMenuPolicy(Qt::NoContextMenu);
    setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    setFrameShape(QFrame::NoFrame);
    // No scroll bars are needed because layoutCard gives the view the full height of its wrapped
    // text.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    connect(this, &QTextBrowser::anchorClicked, this, [](const QUrl &url) { Browser::openUrl(url); });
}

// The invalid variant tells the text document that there is no data for the address; the counter
// records each request that came through here.
QVariant PSSInstructionsView::loadResource(int, const QUrl &)
{
    ++m_refusedResources;
    return {};
}

PSSViewController::PSSViewController(LibraryAccess library, QWidget *parent)
    : ViewController(parent), m_library(std::move(library))
{
    setObjectName(QStringLiteral("PSSViewController"));
}

// Any mode other than advanced takes the basic text. The tool's name goes in after the numbered
// places are filled, so a "%1" inside a name is not taken for a place, and escaping makes an angle
// bracket in a name show as text.
QString PSSViewController::instructionsHtml(int displayMode, const QString &toolName)
{
    const char *key =
        displayMode == PSSDisplayModeAdvanced ? "ID_PSS_ADVANCED_INSTRUCTIONS" : "ID_PSS_BASIC_INSTRUCTIONS";
    // One pass by position: "%" in the table text or in the values stays as it is.
    QString html =
        text(key).arg(QString::number(kContentFontSize), QStringLiteral("#464646"), QStringLiteral("SFUIText-Regular"));
    return html.replace(kToolNameMarker, toolName.toHtmlEscaped());
}

QString PSSViewController::limited(const QString &value, int limit)
{
    if (value.size() <= limit)
        return value;
    // The cut moves only when the last kept unit and the first dropped one form a pair. With a
    // limit of 30 and a pair at indexes 29 and 30, the result has 29 units. Reading at the cut is
    // in range because the text is longer than the limit here.
    qsizetype cut = limit;
    if (cut > 0 && value.at(cut - 1).isHighSurrogate() && value.at(cut).isLowSurrogate())
        --cut;
    return value.left(cut);
}

// Presents the dialog before deciding whether it is needed, so the early way out can go through
// the normal dismissal. On that way no widgets are built and the mode stays at none, which
// viewWillAppear, layoutCard and preferredFocusWidget allow for.
void PSSViewController::viewDidLoad()
{
    ViewController::viewDidLoad();
    Utility::presentViewController(this);
    // A copy, because dismissal empties the shared record; the form works from this member from
    // here on.
    m_record = LaunchContext::shared().dicPSSData();
    m_productId = LaunchContext::shared().launchBookID();
    const bool isPSS = ValueText::textForm(m_record.value(QStringLiteral("toolType")))
                           .compare(QLatin1String("PSS"), Qt::CaseInsensitive) == 0;
    if (m_record.isEmpty() || (isPSS && !ValueText::isValidText(m_record.value(QStringLiteral("username"))))) {
        // Nothing to ask: the product opens, then the dialog goes.
        m_library.launcher()->launchProduct(m_productId);
        // Comes after the launch, since it clears the launch texts and the credential record.
        btnDismissPopupPressed();
        return;
    }
    // A "PSS" record that gets this far has a valid user name, so the read-only field of the basic
    // mode is never left without one.
    m_displayMode = isPSS ? PSSDisplayModeBasic : PSSDisplayModeAdvanced;

    // A plain QWidget subclass does not paint a style sheet background without this attribute, and
    // the dark backdrop would be missing.
    setAttribute(Qt::WA_StyledBackground);
    // A child of the screen and not of the card, because it sits across the card's corner and
    // would be clipped inside it.
    m_btnDismiss = new QPushButton(QStringLiteral("✕"), this);
    m_btnDismiss->setObjectName(QStringLiteral("btnDismissPopUp"));
    m_btnDismiss->setFixedSize(36, 36);
    m_btnDismiss->setFocusPolicy(Qt::NoFocus);
    m_btnDismiss->setToolTip(text("ID_LABEL_CLOSE"));
    m_box = new QFrame(this);
    m_box->setObjectName(QStringLiteral("boxInfoExternalResources"));
    auto *card = new QHBoxLayout(m_box);
    card->setContentsMargins(20, 20, 20, 20);
    card->setSpacing(20);
    m_imageViewProduct = new QLabel(m_box);
    m_imageViewProduct->setObjectName(QStringLiteral("imageViewProduct"));
    // The width of 120 is used again as a number in layoutCard's text width; change both together.
    m_imageViewProduct->setFixedSize(120, 180);
    m_imageViewProduct->setAlignment(Qt::AlignCenter);
    card->addWidget(m_imageViewProduct, 0, Qt::AlignTop);
    auto *column = new QVBoxLayout;
    column->setSpacing(10);
    m_instructions = new PSSInstructionsView(m_box);
    column->addWidget(m_instructions);
    m_form = new QWidget(m_box);
    m_form->setObjectName(QStringLiteral("viewFormExternalResources"));
    auto *grid = new QGridLayout(m_form);
    grid->setContentsMargins(0, 0, 0, 0);
    m_labelUsername = new QLabel(m_form);
    m_labelUsername->setObjectName(QStringLiteral("labelUsername"));
    m_labelPassword = new QLabel(m_form);
    m_labelPassword->setObjectName(QStringLiteral("labelPassword"));
    m_textfieldUsername = new QLineEdit(m_form);
    m_textfieldUsername->setObjectName(QStringLiteral("textfieldUsername"));
    m_textfieldPassword = new QLineEdit(m_form);
    m_textfieldPassword->setObjectName(QStringLiteral("textfieldPassword"));
    m_textfieldPassword->setEchoMode(QLineEdit::Password);
    m_btnUpdate = new QPushButton(m_form);
    m_btnUpdate->setObjectName(QStringLiteral("btnUpdatePSSCredentials"));
    grid->addWidget(m_labelUsername, 0, 0);
    grid->addWidget(m_textfieldUsername, 0, 1);
    grid->addWidget(m_labelPassword, 1, 0);
    grid->addWidget(m_textfieldPassword, 1, 1);
    grid->addWidget(m_btnUpdate, 2, 1, Qt::AlignRight);
    column->addWidget(m_form);
    card->addLayout(column, 1);

    connect(m_btnDismiss, &QPushButton::clicked, this, &PSSViewController::btnDismissPopupPressed);
    connect(m_btnUpdate, &QPushButton::clicked, this, &PSSViewController::btnUpdateCredentialsClicked);
    // textChanged also fires for setText, so values filled in from the record are held to the
    // length limits just like typed ones.
    for (QLineEdit *field : {m_textfieldUsername, m_textfieldPassword}) {
        connect(field, &QLineEdit::textChanged, this, [this, field] { controlTextDidChange(field); });
        connect(field, &QLineEdit::returnPressed, this, &PSSViewController::btnUpdateCredentialsClicked);
    }
    // Catches Escape while a child such as a text field has the focus; keyPressEvent handles
    // presses that reach the dialog itself. Should both run, m_closed stops the second.
    auto *escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    escape->setContext(Qt::WidgetWithChildrenShortcut);
    connect(escape, &QShortcut::activated, this, &PSSViewController::btnDismissPopupPressed);
    if (parentWidget())
        resize(parentWidget()->size());
}

void PSSViewController::viewWillAppear()
{
    // Without a mode no widgets exist, and the calls below would use null pointers.
    if (m_displayMode == PSSDisplayModeNone)
        return;
    // The texts go in before setupUserInterface, whose last step measures them for the card's
    // height.
    textLocalization();
    setupUserInterface();
}

void PSSViewController::textLocalization()
{
    const QString toolName = ValueText::textForm(m_record.value(QStringLiteral("toolName")));
    m_instructions->setHtml(instructionsHtml(m_displayMode, toolName));
    m_btnUpdate->setText(text(m_displayMode == PSSDisplayModeAdvanced ? "ID_PSS_USER_DETAILS_SAVE_LABEL"
                                                                      : "ID_PSS_USER_DETAILS_UPDATE_LABEL"));
    m_labelUsername->setText(text("ID_PSS_USERNAME_LABEL"));
    m_labelPassword->setText(text("ID_PSS_PASSWORD_LABEL"));
    m_textfieldUsername->setPlaceholderText(text("ID_PSS_USERNAME_PLACEHOLDER"));
    m_textfieldPassword->setPlaceholderText(text("ID_PSS_PASSWORD_PLACEHOLDER"));
}

void PSSViewController::setupUserInterface()
{
    const bool advanced = m_displayMode == PSSDisplayModeAdvanced;
    // The mode decides only about the user name; the password stays editable in both. A disabled
    // field still holds its text, so the basic mode sends the shown user name with the save.
    m_textfieldUsername->setEnabled(advanced);
    m_textfieldUsername->setStyleSheet(
        advanced ? QStringLiteral("QLineEdit { background: transparent; color: rgb(70, 70, 70); }")
                 : QStringLiteral("QLineEdit { background: rgb(232, 232, 232); color: rgb(187, 187, 187); }"));
    m_textfieldPassword->setStyleSheet(
        QStringLiteral("QLineEdit { background: transparent; color: rgb(70, 70, 70); }"));

    // Cleared first so that a repeated appearance without a readable thumbnail does not keep the
    // old picture.
    m_imageViewProduct->clear();
    const QString data = DataFolders::shared().dataDownloadPath();
    // An empty answer means the product id is not accepted as a path component; no file name is
    // then built from it and the frame stays empty.
    if (!SafePath::safePathComponent(data, m_productId).isEmpty()) {
        const QImage image(data + QLatin1Char('/') + m_productId + QStringLiteral("_GRID_THUMBNAIL.png"));
        if (!image.isNull())
            m_imageViewProduct->setPixmap(QPixmap::fromImage(
                image.scaled(m_imageViewProduct->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation)));
    }
    const QVariant userName = m_record.value(QStringLiteral("username"));
    const QVariant password = m_record.value(QStringLiteral("password"));
    // A valid value from the record replaces what the field holds each time the screen appears; an
    // invalid or absent one leaves the field as it is.
    if (ValueText::isValidText(userName))
        m_textfieldUsername->setText(ValueText::textForm(userName));
    if (ValueText::isValidText(password))
        m_textfieldPassword->setText(ValueText::textForm(password));
    // Fonts and padding change the size hints, so the theme is applied before the card is
    // measured.
    themeCustomizations();
    layoutCard();
}

// The selectors match the class name and the object names given in viewDidLoad; renaming either
// without the other drops the style. The alpha of 153 is 60 % of 255.
void PSSViewController::themeCustomizations()
{
    setStyleSheet(
        QStringLiteral("PSSViewController { background-color: rgba(0, 0, 0, 153); }"
                       "QPushButton#btnDismissPopUp { background-color: rgba(0, 0, 0, 153); color: white; border: none;"
                       " font-size: 18px; }"
                       "QFrame#boxInfoExternalResources { background-color: white; }"
                       "QPushButton#btnUpdatePSSCredentials { background-color: rgb(51, 83, 173); color: white;"
                       " font-family: 'SFUIText-Regular'; font-size: 16px; border: none; padding: 6px 18px; }"
                       "QLineEdit { font-family: 'SFUIText-Regular'; font-size: 16px; }"
                       "QLabel#labelUsername, QLabel#labelPassword { font-family: 'SFUIText-Medium'; font-size: 16px;"
                       " color: rgb(70, 70, 70); }"
                       "QLabel#imageViewProduct { border: 1px solid black; }"
                       "QTextBrowser { background: white; }"));
}

void PSSViewController::layoutCard()
{
    // A resize can arrive before viewDidLoad has built the card, or after it closed without one.
    if (!m_box)
        return;
    // Half the screen, but at least 420. For a width of 1000 the card is 500 wide and the text
    // gets 500 - 120 - 60 = 320: the thumbnail takes 120, and two margins and one gap of 20 take
    // 60.
    const int cardWidth = std::max(width() / 2, 420);
    // The width must be set before the size is read, because the height depends on where the lines
    // wrap.
    m_instructions->document()->setTextWidth(cardWidth - 120 - 60);
    const int instructionsHeight = int(m_instructions->document()->size().height()) + 20;
    m_instructions->setFixedHeight(instructionsHeight);
    // The nested column caches its size until the whole card is laid out anew.
    m_box->layout()->invalidate();
    m_box->layout()->activate();
    // The minimum of 220 is the thumbnail's 180 plus the margins of 20 above and below.
    const int cardHeight = std::max(m_box->sizeHint().height(), 220);
    m_box->setGeometry((width() - cardWidth) / 2, (height() - cardHeight) / 2, cardWidth, cardHeight);
    // Moves the button back by half its size, 18 of 36, so that its centre lies on the card's top
    // right corner.
    m_btnDismiss->move(m_box->geometry().right() - m_btnDismiss->width() / 2,
                       m_box->geometry().top() - m_btnDismiss->height() / 2);
    // The card was created later and would otherwise cover the inner quarter of the button.
    m_btnDismiss->raise();
}

void PSSViewController::resizeEvent(QResizeEvent *event)
{
    ViewController::resizeEvent(event);
    layoutCard();
}

void PSSViewController::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        btnDismissPopupPressed();
        return;
    }
    ViewController::keyPressEvent(event);
}

// Gives the first field the user can type in: the user name in advanced mode, the password in
// basic mode, and null when no form was built.
QWidget *PSSViewController::preferredFocusWidget()
{
    if (!m_textfieldUsername)
        return nullptr;
    return m_textfieldUsername->isEnabled() ? m_textfieldUsername : m_textfieldPassword;
}

// Setting the shortened text fires textChanged again; that second call finds the value within its
// limit and ends the loop.
void PSSViewController::controlTextDidChange(QLineEdit *field)
{
    const int limit = field == m_textfieldUsername ? kUserNameLimit : kPasswordLimit;
    const QString value = field->text();
    if (value.size() > limit)
        field->setText(limited(value, limit));
}

void PSSViewController::btnUpdateCredentialsClicked()
{
    // Closed, or a save is running (its fields are off).
    if (m_closed || !m_textfieldPassword->isEnabled())
        return;
    if (trimmedOfBlanks(m_textfieldUsername->text()).isEmpty()) {
        showAlert("ID_ENTER_USERNAME_MSG");
        return;
    }
    if (trimmedOfBlanks(m_textfieldPassword->text()).isEmpty()) {
        showAlert("ID_ENTER_PASSWORD_MSG");
        return;
    }
    // Checked before the loader starts, so a missing connection leaves the form open and ready for
    // another try.
    if (!Utility::checkInternetConnectivity()) {
        KLAlert::showNetworkErrorMessage();
        return;
    }
    Utility::startHSLoaderInView(mainContentView());
    // Set together with the loader's start; dismissal reads it to know that there is a loader to
    // stop.
    m_saving = true;
    // The texts as they stand at the click, untrimmed.
    const QString userName = m_textfieldUsername->text();
    const QString password = m_textfieldPassword->text();
    // The tool id comes from the shelf's product record, not from the credential record, and is
    // looked up now so that the delayed steps carry a fixed value.
    const QString toolId = [this] {
        const QVariantMap record = m_library.shelf().productRecord(m_productId);
        return ValueText::textForm(record.value(QString::fromLatin1(ProductRecordKeys::kLaunchToolId)));
    }();
    QPointer<PSSViewController> self(this);
    // The delays add up: the fields go off 300 ms after the click and the save is sent 1000 ms
    // later, at 1300 ms. The steps use self without a test and rely on the object passed beside
    // them to drop the call once the dialog is gone.
    MainQueue::after(kDisableFieldsDelayMs, QPointer<QObject>(this), [self, userName, password, toolId] {
        self->m_textfieldUsername->setEnabled(false);
        // The disabled password field doubles as the mark of a running save that the check at the
        // top of this method looks for.
        self->m_textfieldPassword->setEnabled(false);
        MainQueue::after(kSaveDelayMs, QPointer<QObject>(self.data()), [self, userName, password, toolId] {
            PSSServices::savePSSUsernameAsync(userName, password, toolId, self.data(), [self](bool saved) {
                // The dialog closes whatever the answer, which also stops the loader; the success
                // message follows once the dialog has been dismissed.
                self->btnDismissPopupPressed();
                if (saved)
                    showAlert("ID_UPDATED_SUCCESS");
            });
        });
    });
}

void PSSViewController::btnDismissPopupPressed()
{
    if (m_closed)
        return;
    // Set before any other step, so that a repeated call, for instance a save's answer after
    // Escape, returns at once.
    m_closed = true;
    // The save's steps go with the dialog: so does its loader.
    if (m_saving) {
        m_saving = false;
        Utility::stopHSLoaderInView(mainContentView());
    }
    Utility::dismissViewController(this);
    LaunchContext &launch = LaunchContext::shared();
    launch.clearLaunchTexts();
    // The credentials leave memory with the dialog.
    launch.setDicPSSData({});
    m_record.clear();
}
