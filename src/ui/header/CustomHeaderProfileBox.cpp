/*
 * Places a picture button and a name button side by side and fills the name from the application
 * settings. The constructor does both; later resizes only move the parts and do not read the name
 * again.
 */
#include "ui/header/CustomHeaderProfileBox.h"

#include "core/state/SettingsStore.h"
#include "core/util/LocalizedStrings.h"

#include <QPushButton>

namespace {

constexpr int kPictureSize = 36;

} // namespace

CustomHeaderProfileBox::CustomHeaderProfileBox(const QRect &frame, QWidget *parent)
    : QFrame(parent), m_picture(new QPushButton(this)), m_userName(new QPushButton(this))
{
    setObjectName(QStringLiteral("CustomHeaderProfileBox"));
    setFrameShape(QFrame::NoFrame);
    m_picture->setObjectName(QStringLiteral("btnProfilePic"));
    m_picture->setCursor(Qt::PointingHandCursor);
    m_userName->setObjectName(QStringLiteral("btnUsername"));
    m_userName->setFlat(true);
    m_userName->setCursor(Qt::PointingHandCursor);
    setGeometry(frame);
    placeParts();
    themeCustomizations();
}

void CustomHeaderProfileBox::placeParts()
{
    // In a box 60 high the picture sits at y = 12 and covers x = 8 to 43, so the name starts at
    // 49.
    m_picture->setGeometry(8, (height() - kPictureSize) / 2, kPictureSize, kPictureSize);
    const int nameLeft = m_picture->geometry().right() + 6;
    // In a box 140 wide the name gets 140 - 49 - 4 = 87 pixels; the lower bound of 0 keeps a very
    // narrow box from giving a negative width.
    m_userName->setGeometry(nameLeft, 0, qMax(0, width() - nameLeft - 4), height());
}

void CustomHeaderProfileBox::resizeEvent(QResizeEvent *event)
{
    QFrame::resizeEvent(event);
    placeParts();
}

void CustomHeaderProfileBox::themeCustomizations()
{
    const SharedDictionary &settings = SettingsStore::shared().dicAppSettings();
    // The settings keys are themselves looked up as localized strings, so a changed translation of
    // these two entries changes which settings are read.
    m_userName->setText(QStringLiteral("%1 %2").arg(settings.string(CustomLocalizedString("ID_USERDETAIL_FIRST_NAME")),
                                                    settings.string(CustomLocalizedString("ID_USERDETAIL_LAST_NAME"))));
    m_userName->setStyleSheet(QStringLiteral("QPushButton { color: rgb(51, 51, 51); font-family: 'SFUIText-Regular'; "
                                             "font-size: 12px; text-align: left; border: none; "
                                             "background: transparent; }"));
}
