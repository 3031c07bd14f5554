#include "ui/launch/MiscProductLaunchViewController.h"

#include "core/ui/PresentationStack.h"
#include "core/ui/UiServices.h"
#include "core/ui/UtilityScreens.h"
#include "core/util/LocalizedStrings.h"

#include <QBoxLayout>
#include <QLabel>
#include <QPushButton>

MiscProductLaunchViewController::MiscProductLaunchViewController(QWidget *parent)
    : StandInScreen("ID_LAUNCH_STANDIN_TITLE", "ID_LAUNCH_STANDIN_TEXT", parent)
{
    setObjectName(QStringLiteral("MiscProductLaunchViewController"));
}

void MiscProductLaunchViewController::setProductPath(const QString &path)
{
    m_productPath = path;
    // Before viewDidLoad there is no label; the stored path is then used when the label is made.
    if (m_pathLabel)
        m_pathLabel->setText(path);
}

void MiscProductLaunchViewController::viewDidLoad()
{
    setStyleSheet(QStringLiteral("MiscProductLaunchViewController { background: white; }"));
    // A QWidget subclass paints its style sheet's background only with this attribute.
    setAttribute(Qt::WA_StyledBackground);
    StandInScreen::viewDidLoad();
    m_pathLabel = new QLabel(m_productPath, this);
    m_pathLabel->setObjectName(QStringLiteral("productPath"));
    // Plain text, so that a path with characters such as "<" is not read as markup.
    m_pathLabel->setTextFormat(Qt::PlainText);
    m_pathLabel->setAlignment(Qt::AlignCenter);
    auto *backButton = new QPushButton(CustomLocalizedString("ID_BUTTON_TITLE_BACK"), this);
    backButton->setObjectName(QStringLiteral("btnBack"));
    connect(backButton, &QPushButton::clicked, this, &MiscProductLaunchViewController::back);
    if (auto *box = qobject_cast<QBoxLayout *>(layout())) {
        // Both go in before the layout's last entry: with four entries the label takes index 3 and
        // the button index 4, leaving the old last entry at the end.
        box->insertWidget(box->count() - 1, m_pathLabel);
        box->insertWidget(box->count() - 1, backButton, 0, Qt::AlignHCenter);
    }
}

// The dismissal comes first, because the top of the stack is then asked for as the screen that
// will appear.
void MiscProductLaunchViewController::back()
{
    Utility::dismissViewController(this);
    if (ScreenPlatform *screens = UiServices::screens())
        screens->viewWillAppear(PresentationStack::shared().top());
}
