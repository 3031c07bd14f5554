/*
 * Builds one top-bar item from child widgets that are positioned by arithmetic, not by a layout.
 * placeParts computes both the geometry and the shortened title, and the constructor, resizing,
 * theming and changes of title or badge all go through it. The full title is kept apart from the
 * label, which may hold only a cut form. The icons of the two states are looked up by name in the
 * item's record, so the record must be set before a state is chosen.
 */
#include "ui/header/CustomHeaderButton.h"

#include "ui/common/ViewDecoration.h"
#include "ui/header/BundleImage.h"

#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>
#include <QtMath>

namespace {

constexpr int kIconSize = 26;
// Also the badge's least width, so that a single digit sits in a square.
constexpr int kBadgeHeight = 16;
// Room on each side of a title, so that two titles never touch.
constexpr int kTitleMargin = 6;

} // namespace

CustomHeaderButton::CustomHeaderButton(const QRect &frame, QWidget *parent)
    : QFrame(parent), m_icon(new QLabel(this)), m_title(new QLabel(this)), m_badge(new QLabel(this)),
      m_background(new QLabel(this)), m_action(new QPushButton(this))
{
    setObjectName(QStringLiteral("CustomHeaderButton"));
    setFrameShape(QFrame::NoFrame);
    m_icon->setObjectName(QStringLiteral("imageViewHeaderButton"));
    m_icon->setAlignment(Qt::AlignCenter);
    m_background->setObjectName(QStringLiteral("imageViewBackground"));
    m_background->setAlignment(Qt::AlignCenter);
    m_title->setObjectName(QStringLiteral("labelHeaderButtonTitle"));
    m_title->setAlignment(Qt::AlignCenter);
    m_title->setFont(titleFont());
    m_badge->setObjectName(QStringLiteral("labelHeaderButtonBadge"));
    m_badge->setAlignment(Qt::AlignCenter);
    m_badge->hide();
    m_action->setObjectName(QStringLiteral("btnHeaderButtonAction"));
    m_action->setFlat(true);
    m_action->setCursor(Qt::PointingHandCursor);
    m_action->setStyleSheet(QStringLiteral("QPushButton { background: transparent; border: none; }"));
    // The clickable area lies over everything else; the badge stays visible above it.
    m_action->raise();
    m_badge->raise();
    // Clicks on the badge fall through to the action button beneath it.
    m_badge->setAttribute(Qt::WA_TransparentForMouseEvents);
    setGeometry(frame);
    // Qt holds back the resize event of a widget that is not yet shown, so the parts are placed
    // explicitly here.
    placeParts();
}

void CustomHeaderButton::placeParts()
{
    const int w = width();
    const int h = height();
    // In an 80 x 60 item the icon starts at y = 6 and ends at 31; the title then starts at 34, as
    // QRect::bottom() is the last row inside the rectangle.
    const int iconTop = qMax(4, h / 2 - kIconSize + 2);
    const QRect iconRect((w - kIconSize) / 2, iconTop, kIconSize, kIconSize);
    m_icon->setGeometry(iconRect);
    m_background->setGeometry(iconRect);
    m_title->setGeometry(0, iconRect.bottom() + 3, w, 16);
    // An 80-pixel item leaves 68 pixels for the title.
    const int room = qMax(0, w - 2 * kTitleMargin);
    m_title->setText(QFontMetrics(titleFont()).elidedText(m_titleText, Qt::ElideRight, room));
    // The tooltip gives the full title only while the label shows a shortened one.
    m_title->setToolTip(m_title->text() == m_titleText ? QString() : m_titleText);
    const int badgeWidth = qMax(kBadgeHeight, m_badge->sizeHint().width() + 6);
    // Shifted left and up by 6 pixels, so the badge overlaps the icon's upper right corner.
    m_badge->setGeometry(iconRect.right() - 6, iconRect.top() - 6, badgeWidth, kBadgeHeight);
    m_action->setGeometry(rect());
}

void CustomHeaderButton::resizeEvent(QResizeEvent *event)
{
    QFrame::resizeEvent(event);
    placeParts();
}

void CustomHeaderButton::themeCustomizations()
{
    placeParts();
    // Round with half the badge's height: a circle when square, a pill when wider.
    m_badge->setStyleSheet(QStringLiteral("QLabel { background-color: rgb(46, 191, 222); color: white; "
                                          "border-radius: %1px; font-family: 'SFUIText-Light'; font-size: 10px; }")
                               .arg(kBadgeHeight / 2));
    m_title->setStyleSheet(QStringLiteral("QLabel { color: rgb(51, 51, 51); }"));
    m_title->setFont(titleFont());
}

QFont CustomHeaderButton::titleFont()
{
    QFont font(QStringLiteral("SFUIText-Light"));
    font.setPixelSize(12);
    return font;
}

// The counterpart of the room computed in placeParts, so both must use the same margin and font.
// An advance of 40.3 gives 41 + 1 + 12 = 54, of which 42 are left for the text.
int CustomHeaderButton::widthForTitle(const QString &title)
{
    // Rounded up, with a pixel to spare: the elision measures in fractions.
    return qCeil(QFontMetricsF(titleFont()).horizontalAdvance(title)) + 1 + 2 * kTitleMargin;
}

void CustomHeaderButton::setTitle(const QString &title)
{
    m_titleText = title;
    // The label may hold an elided text, so screen readers are given the full one.
    m_title->setAccessibleName(title);
    placeParts();
}

void CustomHeaderButton::setBadgeText(const QString &count)
{
    if (count.isEmpty()) {
        m_badge->setText(QString());
        m_badge->hide();
    } else {
        // Text that is not a number converts to 0 and is shown unchanged.
        m_badge->setText(count.toInt() > 99 ? QStringLiteral("99+") : count);
        m_badge->show();
    }
    // The badge's width depends on its text, so it is measured again after the change.
    placeParts();
}

void CustomHeaderButton::setselected()
{
    const QPixmap image = BundleImage::named(m_dictInfo.value(QStringLiteral("selectedImage")).toString());
    m_icon->setPixmap(image.scaled(kIconSize, kIconSize, Qt::KeepAspectRatio, Qt::SmoothTransformation));
}

void CustomHeaderButton::setDeselected()
{
    // An empty or unknown name yields a null pixmap, which leaves the icon label without a
    // picture.
    const QPixmap image = BundleImage::named(m_dictInfo.value(QStringLiteral("Image")).toString());
    m_icon->setPixmap(image.scaled(kIconSize, kIconSize, Qt::KeepAspectRatio, Qt::SmoothTransformation));
}
