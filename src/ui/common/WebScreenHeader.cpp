/*
 * Builds the top bar of a web screen around the buttons its caller's two functions make, and
 * styles it. `add` returns a struct of plain pointers; the widgets belong to their Qt parents, so
 * copying or dropping the struct leaves them alone. `applyTheme` uses those pointers and so needs
 * a header that came from `add`.
 */
#include "ui/common/WebScreenHeader.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

WebScreenHeader WebScreenHeader::add(QWidget *screen, QVBoxLayout *column, const QString &boxName,
                                     const QString &titleName, const Buttons &leading, const Buttons &trailing)
{
    WebScreenHeader header;
    header.box = new QFrame(screen);
    header.box->setObjectName(boxName);
    header.box->setFixedHeight(52);
    auto *row = new QHBoxLayout(header.box);
    row->setContentsMargins(8, 0, 8, 0);
    // Made in the order they stand, so that the focus goes along the bar.
    const QList<QWidget *> before = leading ? leading(header.box) : QList<QWidget *>();
    header.title = new QLabel(header.box);
    header.title->setObjectName(titleName);
    header.title->setAlignment(Qt::AlignCenter);
    header.activityIndicator = makeActivityIndicator(header.box);
    const QList<QWidget *> after = trailing ? trailing(header.box) : QList<QWidget *>();
    for (QWidget *button : before)
        row->addWidget(button);
    // Stretch 1 gives the title the width the rest leaves, so it is centred in that room and not
    // on the bar.
    row->addWidget(header.title, 1);
    row->addWidget(header.activityIndicator);
    for (QWidget *button : after)
        row->addWidget(button);
    column->addWidget(header.box);
    return header;
}

void WebScreenHeader::applyTheme(const QString &boxRules) const
{
    // The name selector keeps the fill and border off the bar's children. `boxRules` are joined
    // after arg(), so a percent sign in them stays as it is.
    box->setStyleSheet(
        QStringLiteral("QFrame#%1 { background-color: rgb(51, 83, 173); border: none; }").arg(box->objectName()) +
        boxRules);
    title->setStyleSheet(QStringLiteral("QLabel { color: white; font-family: 'SFUIText-Medium'; font-size: 17px; }"));
}

QProgressBar *makeActivityIndicator(QWidget *parent)
{
    auto *indicator = new QProgressBar(parent);
    indicator->setObjectName(QStringLiteral("activityIndicator"));
    indicator->setRange(0, 0);
    indicator->setFixedWidth(60);
    indicator->setTextVisible(false);
    indicator->hide();
    return indicator;
}
