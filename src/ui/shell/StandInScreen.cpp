/*
 * Builds a title and a wrapped text from two localization keys when the view loads, and turns
 * Escape into the subclass's back().
 */
#include "ui/shell/StandInScreen.h"

#include "core/state/Language.h"
#include "core/ui/UtilityScreens.h"

#include <QKeyEvent>
#include <QLabel>
#include <QVBoxLayout>

// Only the pointers are stored, so the keys must stay valid until viewDidLoad reads them, as
// string literals do.
StandInScreen::StandInScreen(const char *titleKey, const char *textKey, QWidget *parent)
    : ViewController(parent), m_titleKey(titleKey), m_textKey(textKey)
{
}

void StandInScreen::viewDidLoad()
{
    ViewController::viewDidLoad();
    setAutoFillBackground(true);
    auto *layout = new QVBoxLayout(this);
    // Equal stretches above and below keep the labels centred vertically.
    layout->addStretch();
    auto *title = new QLabel(CustomLocalizedString(m_titleKey), this);
    title->setObjectName(QStringLiteral("standInTitle"));
    title->setAlignment(Qt::AlignCenter);
    QFont font = title->font();
    font.setPointSize(24);
    font.setBold(true);
    title->setFont(font);
    auto *text = new QLabel(CustomLocalizedString(m_textKey), this);
    text->setObjectName(QStringLiteral("standInText"));
    text->setAlignment(Qt::AlignCenter);
    text->setWordWrap(true);
    layout->addWidget(title);
    layout->addWidget(text);
    layout->addStretch();
    Utility::presentViewController(this);
}

void StandInScreen::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        // Nothing touches the screen after this call, since back() closes it.
        back();
        return;
    }
    ViewController::keyPressEvent(event);
}
