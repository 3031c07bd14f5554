/*
 * Shows a small information panel centred over a dimmed backdrop. viewDidLoad creates the widgets,
 * hands the screen to Utility::presentViewController and then fills in the texts, while fonts,
 * colours and the icon follow in viewWillAppear through themeCustomizations. The panel and the
 * backdrop button belong to no layout of the view, so resizeEvent places them by hand. A click on
 * the backdrop and the Escape key both end in btnDismissClicked, and the link button opens the
 * address put together by publicSiteAddress.
 */
#include "ui/header/AboutUsViewController.h"

#include "core/services/UtilityNetwork.h"
#include "core/state/SessionState.h"
#include "core/state/SettingsKeys.h"
#include "core/state/SettingsStore.h"
#include "core/ui/UtilityScreens.h"
#include "core/util/LocalizedStrings.h"
#include "core/util/ValueText.h"
#include "ui/common/ViewDecoration.h"
#include "ui/header/BundleImage.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The host name of the product's public web site.
constexpr char kPublicSiteHost[] = "www.dodizi.com";
// An upper limit, not a fixed size: resizeEvent shrinks the panel when the view is smaller.
constexpr QSize kBoxSize(440, 300);

// Returns bare declarations without a selector, so the result can be set on a label directly or
// put inside a "QPushButton { … }" block.
QString grey70Style(const char *family, int size)
{
    return QStringLiteral("color: rgb(70, 70, 70); font-family: '%1'; font-size: %2px; background: transparent;")
        .arg(QLatin1String(family))
        .arg(size);
}

} // namespace

AboutUsViewController::AboutUsViewController(QWidget *parent) : ViewController(parent)
{
    setObjectName(QStringLiteral("AboutUsViewController"));
}

void AboutUsViewController::viewDidLoad()
{
    ViewController::viewDidLoad();
    // The dismiss button is the backdrop: a click beside the panel closes the sheet.
    m_dismiss = new QPushButton(this);
    m_dismiss->setObjectName(QStringLiteral("btnDismiss"));
    m_dismiss->setFlat(true);
    // Keeps the view-sized button out of the Tab order, so the space bar cannot press it and close
    // the sheet.
    m_dismiss->setFocusPolicy(Qt::NoFocus);
    connect(m_dismiss, &QPushButton::clicked, this, &AboutUsViewController::btnDismissClicked);

    // Created after the dismiss button and therefore stacked above it: clicks on the panel do not
    // reach the button and leave the sheet open.
    m_box = new QFrame(this);
    m_box->setObjectName(QStringLiteral("boxContent"));
    auto *layout = new QVBoxLayout(m_box);
    layout->setContentsMargins(24, 16, 24, 20);
    layout->setSpacing(10);
    m_header = new QLabel(m_box);
    m_header->setObjectName(QStringLiteral("labelAboutUsHeader"));
    m_header->setMinimumHeight(36);
    m_icon = new QLabel(m_box);
    m_icon->setObjectName(QStringLiteral("imageViewAppIcon"));
    m_icon->setAlignment(Qt::AlignCenter);
    m_icon->setFixedHeight(96);
    m_appName = new QLabel(m_box);
    m_appName->setObjectName(QStringLiteral("labelAppName"));
    m_appName->setAlignment(Qt::AlignCenter);
    m_readerVersion = new QLabel(m_box);
    m_readerVersion->setObjectName(QStringLiteral("labelOstrelVersion"));
    m_readerVersion->setAlignment(Qt::AlignCenter);
    // Caption and link share one container so that setUpInformation can hide both with a single
    // call.
    m_poweredBy = new QWidget(m_box);
    m_poweredBy->setObjectName(QStringLiteral("viewPoweredBy"));
    auto *poweredLayout = new QHBoxLayout(m_poweredBy);
    poweredLayout->setContentsMargins(0, 0, 0, 0);
    m_poweredByCaption = new QPushButton(m_poweredBy);
    m_poweredByCaption->setObjectName(QStringLiteral("btnPoweredBy"));
    m_poweredByCaption->setFlat(true);
    m_link = new QPushButton(m_poweredBy);
    m_link->setObjectName(QStringLiteral("btnDodiziLink"));
    m_link->setFlat(true);
    m_link->setCursor(Qt::PointingHandCursor);
    connect(m_link, &QPushButton::clicked, this, &AboutUsViewController::btnDodiziLinkClicked);
    // Equal stretches on both sides keep the caption and link centred as a pair.
    poweredLayout->addStretch();
    poweredLayout->addWidget(m_poweredByCaption);
    poweredLayout->addWidget(m_link);
    poweredLayout->addStretch();
    layout->addWidget(m_header);
    layout->addWidget(m_icon);
    layout->addWidget(m_appName);
    layout->addWidget(m_readerVersion);
    // Takes up the spare height, which pushes the powered-by row to the panel's lower edge.
    layout->addStretch();
    layout->addWidget(m_poweredBy);

    Utility::presentViewController(this);
    // Has to follow the creation of the labels, because it writes to them without null checks.
    setUpInformation();
}

void AboutUsViewController::viewWillAppear()
{
    ViewController::viewWillAppear();
    // Runs at each appearance, so whatever themeCustomizations does must bear repeating.
    themeCustomizations();
}

QString AboutUsViewController::readerVersionText()
{
    const QVariant stored =
        SettingsStore::shared().dicAppSettings().value(QString::fromLatin1(SettingsKeys::kReaderVersion));
    // The fallback is a literal that bypasses the formatting below, hence its single decimal; a
    // stored "4.1" comes out as "4.10".
    if (!ValueText::isValidText(stored))
        return QStringLiteral("1.0");
    return QString::number(ValueText::textForm(stored).toDouble(), 'f', 2);
}

QString AboutUsViewController::publicSiteAddress()
{
    // Nothing is inserted between the protocol text and the host, so the session's value has to
    // bring its own separator.
    return SessionState::shared().domainProtocolType() + QLatin1String(kPublicSiteHost) + QLatin1Char('/');
}

void AboutUsViewController::setUpInformation()
{
    const QString appName = SessionState::shared().strAppName();
    m_header->setText(QStringLiteral("%1 %2").arg(CustomLocalizedString("ID_OPTION_ABOUT"), appName));
    // The two-argument form of arg() replaces both places in one pass, so a "%2" inside the
    // application name would not be taken for a placeholder.
    m_appName->setText(QStringLiteral("%1 %2").arg(appName, QLatin1String(kAppVersion)));
    m_readerVersion->setText(QStringLiteral("Reader %1").arg(readerVersionText()));
    m_poweredBy->setHidden(!ValueText::truth(SessionState::shared().strPoweredByLinkVisibility()));
    m_poweredByCaption->setText(CustomLocalizedString("ID_BTN_LABEL_POWERED_BY"));
    m_link->setText(CustomLocalizedString("ID_DODIZI"));
}

void AboutUsViewController::themeCustomizations()
{
    // The backdrop is painted by the view itself; the button over it stays clear so the dimming is 60 %.
    m_dismiss->setStyleSheet(QStringLiteral("QPushButton { background: transparent; border: none; }"));
    // The object name in the selector confines the style to the panel. QLabel is a QFrame too, so
    // a plain "QFrame" rule would also reach the labels inside.
    m_box->setStyleSheet(QStringLiteral("QFrame#boxContent { background: white; border-radius: 6px; }"));
    m_header->setStyleSheet(grey70Style("SFUIText-Semibold", 16));
    // One border, however often the sheet appears.
    if (!m_header->property("dodiziBottomBorder").toBool()) {
        Utility::addBottomBorderOnView(m_header, QColor(224, 224, 224));
        m_header->setProperty("dodiziBottomBorder", true);
    }
    m_appName->setStyleSheet(grey70Style("SFUIText-Regular", 14));
    m_readerVersion->setStyleSheet(grey70Style("SFUIText-Regular", 14));
    const QPixmap icon = BundleImage::named(QStringLiteral("aboutUs_App_Icon"));
    // Without a picture the label stays blank but keeps its fixed height of 96, so the rows below
    // do not move.
    if (!icon.isNull()) {
        // Scaled down proportionally, never enlarged.
        const QSize room(m_icon->width() > 0 ? m_icon->width() : 96, 96);
        // The width falls back to 96 while the label has none. With a label 392 wide (440 less two
        // margins of 24), a 200 x 100 picture is limited by its height and becomes 192 x 96.
        m_icon->setPixmap(icon.width() > room.width() || icon.height() > room.height()
                              ? icon.scaled(room, Qt::KeepAspectRatio, Qt::SmoothTransformation)
                              : icon);
    }
    m_poweredByCaption->setStyleSheet(
        QStringLiteral("QPushButton { border: none; %1 }").arg(grey70Style("SFUIText-Semibold", 14)));
    m_link->setStyleSheet(
        QStringLiteral("QPushButton { border: none; color: rgb(46, 191, 222); "
                       "font-family: 'SFUIText-Regular'; font-size: 15px; background: transparent; }"));
}

void AboutUsViewController::btnDismissClicked()
{
    Utility::dismissViewController(this);
}

void AboutUsViewController::btnDodiziLinkClicked()
{
    Utility::openSafariControllerWithURL(publicSiteAddress());
}

void AboutUsViewController::paintEvent(QPaintEvent *event)
{
    ViewController::paintEvent(event);
    QPainter painter(this);
    // An alpha of 153 out of 255 is the 60 % dimming. Child widgets are painted after their
    // parent, so the panel itself is not darkened.
    painter.fillRect(rect(), QColor(0, 0, 0, 153));
}

void AboutUsViewController::resizeEvent(QResizeEvent *event)
{
    ViewController::resizeEvent(event);
    // A resize can arrive before viewDidLoad has built the widgets. The dismiss button is created
    // before the panel, so a panel that exists implies the button does too.
    if (!m_box)
        return;
    m_dismiss->setGeometry(rect());
    // A view of 1024 x 768 gets the full 440 x 300 panel at (292, 234); one of 400 x 600 gets a
    // 400 x 300 panel at (0, 150).
    const QSize box = kBoxSize.boundedTo(size());
    m_box->setGeometry((width() - box.width()) / 2, (height() - box.height()) / 2, box.width(), box.height());
}

void AboutUsViewController::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        btnDismissClicked();
        // Escape is used up here; other keys go on to the base class.
        return;
    }
    ViewController::keyPressEvent(event);
}
