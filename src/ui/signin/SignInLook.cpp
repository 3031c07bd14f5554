/*
 * Builds the shared look of the sign-in screens from Qt style sheets, a palette and opacity
 * effects, and works out when the powered-by link shows and where it leads. PoweredByLine::make
 * only creates and lays out the widgets; applyLook then gives them texts and colours through
 * styleButton, and showByTenantRule sets their visibility. No state is kept here: tenant values
 * are read from SessionState and SettingsStore at each call, so a changed value shows only once
 * the matching function is called again.
 */
#include "ui/signin/SignInLook.h"

#include "core/services/UtilityNetwork.h"
#include "core/state/SessionState.h"
#include "core/state/SettingsKeys.h"
#include "core/state/SettingsStore.h"
#include "core/ui/UiLog.h"
#include "core/util/LocalizedStrings.h"
#include "core/util/ValueText.h"

#include <QFrame>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QUrl>

namespace SignInLook {

void paintScreenBackground(QWidget *screen)
{
    // Without auto-fill a child widget does not paint its Window colour, and the palette change
    // below would have no effect.
    screen->setAutoFillBackground(true);
    QPalette background = screen->palette();
    background.setColor(QPalette::Window, kScreenBackground);
    screen->setPalette(background);
}

namespace {

QString rgba(const QColor &color)
{
    // Alpha is written as a fraction with two decimals: kPoweredByCaption has alpha 204, and 204 /
    // 255 gives "rgba(197, 252, 219, 0.80)".
    return QStringLiteral("rgba(%1, %2, %3, %4)")
        .arg(color.red())
        .arg(color.green())
        .arg(color.blue())
        .arg(color.alphaF(), 0, 'f', 2);
}

} // namespace

QFont font(QFont::Weight weight, int size)
{
    QFont result;
    result.setPixelSize(size);
    result.setWeight(weight);
    return result;
}

QFrame *fieldBox(QLineEdit *field, const char *placeholderKey, const QString &boxName, QWidget *parent)
{
    auto *box = new QFrame(parent);
    box->setObjectName(boxName);
    // The selector carries the object name set above, so the white background stays off other
    // frames placed inside the box. The two names must match, or the box loses its look.
    box->setStyleSheet(QStringLiteral("QFrame#%1 { background: white; border-radius: 3px; }").arg(boxName));
    // From here the box owns the field, and deleting the box deletes the field too.
    field->setParent(box);
    field->setPlaceholderText(CustomLocalizedString(placeholderKey));
    field->setFont(font(QFont::Normal, 15));
    // No focus ring: the box is the frame.
    field->setFrame(false);
    field->setAttribute(Qt::WA_MacShowFocusRect, false);
    field->setStyleSheet(
        QStringLiteral("QLineEdit { background: transparent; border: none; color: %1; }").arg(rgba(kFieldText)));
    auto *layout = new QHBoxLayout(box);
    layout->setContentsMargins(10, 8, 10, 8);
    layout->addWidget(field);
    return box;
}

void styleButton(QPushButton *button, const QString &title, const QColor &background, const QColor &titleColor,
                 const QFont &titleFont)
{
    button->setText(title);
    button->setFont(titleFont);
    button->setFlat(true);
    // In a dialog, an auto-default button could be clicked by Enter pressed in a text field.
    button->setAutoDefault(false);
    button->setCursor(Qt::PointingHandCursor);
    // A fully transparent background marks a link button, which gets tight padding:
    // Qt::transparent gives "2px 4px", while the opaque kFormButton gives "9px 18px".
    const QString padding = background.alpha() == 0 ? QStringLiteral("2px 4px") : QStringLiteral("9px 18px");
    button->setStyleSheet(
        QStringLiteral("QPushButton { background: %1; color: %2; border: none; border-radius: 3px; padding: %3; }"
                       "QPushButton:focus { outline: none; text-decoration: underline; }")
            .arg(rgba(background), rgba(titleColor), padding));
}

void setButtonUsable(QPushButton *button, bool usable)
{
    // The effect from an earlier call is reused, so repeated calls only change its opacity. An
    // effect of another type would be replaced, and setGraphicsEffect deletes the one it replaces.
    auto *effect = qobject_cast<QGraphicsOpacityEffect *>(button->graphicsEffect());
    if (!effect) {
        effect = new QGraphicsOpacityEffect(button);
        button->setGraphicsEffect(effect);
    }
    effect->setOpacity(usable ? 1.0 : 0.5);
    button->setEnabled(usable);
}

qreal buttonOpacity(const QPushButton *button)
{
    const auto *effect = qobject_cast<const QGraphicsOpacityEffect *>(button->graphicsEffect());
    // A button that never went through setButtonUsable has no effect and counts as fully opaque.
    return effect ? effect->opacity() : 1.0;
}

void styleLogo(QLabel *logo)
{
    logo->setText(SessionState::shared().strAppName());
    logo->setFont(font(QFont::DemiBold, 26));
    // The text colour repeats the numbers of kScreenBackground, so a change to that constant has
    // to be made here as well.
    logo->setStyleSheet(QStringLiteral("background: white; color: rgb(32, 54, 92); border-radius: 4px;"));
}

PoweredByLine PoweredByLine::make(QWidget *parent)
{
    // The struct holds plain pointers. The three parts belong to line, and line to parent, so
    // copies of the struct share the same widgets.
    PoweredByLine made;
    made.line = new QWidget(parent);
    made.line->setObjectName(QStringLiteral("poweredByLine"));
    made.separator = new QFrame(made.line);
    made.separator->setObjectName(QStringLiteral("separatorPoweredBy"));
    made.separator->setFixedSize(1, 14);
    made.separator->setStyleSheet(QStringLiteral("background: rgba(255, 255, 255, 0.5);"));
    made.caption = new QPushButton(made.line);
    made.caption->setObjectName(QStringLiteral("btnPoweredByPlaceholder"));
    // A caption, not a control: no focus, no action.
    made.caption->setFocusPolicy(Qt::NoFocus);
    made.link = new QPushButton(made.line);
    made.link->setObjectName(QStringLiteral("btnDodiziPoweredBy"));
    auto *layout = new QHBoxLayout(made.line);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    layout->addWidget(made.caption);
    layout->addWidget(made.separator);
    layout->addWidget(made.link);
    return made;
}

void PoweredByLine::applyLook() const
{
    const QFont linkFont = font(QFont::Light, 11);
    styleButton(link, CustomLocalizedString("ID_DODIZI"), Qt::transparent, Qt::white, linkFont);
    styleButton(caption, CustomLocalizedString("ID_BTN_LABEL_POWERED_BY"), Qt::transparent, kPoweredByCaption,
                linkFont);
    // This must come after styleButton, which gives every button the pointing hand.
    caption->setCursor(Qt::ArrowCursor);
}

void PoweredByLine::showByTenantRule() const
{
    // The setting is read once, so the three parts agree. The line widget itself is not hidden.
    const bool shown = poweredByShown();
    caption->setVisible(shown);
    link->setVisible(shown);
    separator->setVisible(shown);
}

bool poweredByShown()
{
    return ValueText::truth(SessionState::shared().strPoweredByLinkVisibility());
}

QString poweredByAddress()
{
    const QString host =
        SettingsStore::shared().dicParseXMLElements().string(QString::fromLatin1(PathConfigKeys::kPublicSiteHost));
    // Nothing is put between the two values, so the protocol text has to bring its own separator.
    // An empty host yields an address that openPoweredByLink refuses.
    return SessionState::shared().domainProtocolType() + host + QLatin1Char('/');
}

void openPoweredByLink()
{
    const QString address = poweredByAddress();
    const QUrl url(address);
    const QString scheme = url.scheme().toLower();
    // The address comes from configuration, so it is opened only with an http or https scheme and
    // a host. Otherwise a warning without the address is logged and nothing opens.
    if ((scheme != QLatin1String("http") && scheme != QLatin1String("https")) || url.host().isEmpty()) {
        qCWarning(lcUi) << "powered-by link refused: not a web address";
        return;
    }
    Utility::openSafariControllerWithURL(address);
}

} // namespace SignInLook
