#pragma once

#include <QColor>
#include <QFont>
#include <QString>

class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

// The look shared by the sign-in window and the forgotten-password sheet:
// white field boxes, coloured form buttons with an enabled and a dimmed look,
// link buttons and the powered-by line.
namespace SignInLook {

inline const QColor kFieldText(46, 63, 73);
inline const QColor kFormButton(46, 191, 222);
inline const QColor kPoweredByCaption(197, 252, 219, 204);
inline const QColor kScreenBackground(32, 54, 92);

// Fills the screen's background with the sign-in colour.
void paintScreenBackground(QWidget *screen);
// A font of the interface face at a size in the design's points (one a pixel).
QFont font(QFont::Weight weight, int size);
// The field, themed, in a white box of its own (named boxName).
QFrame *fieldBox(QLineEdit *field, const char *placeholderKey, const QString &boxName, QWidget *parent);
// Title, background and title colour and font of a button; flat buttons draw no frame.
void styleButton(QPushButton *button, const QString &title, const QColor &background, const QColor &titleColor,
                 const QFont &titleFont);
// Enabled at full opacity, or disabled at half.
void setButtonUsable(QPushButton *button, bool usable);
qreal buttonOpacity(const QPushButton *button);

// The logo box above a sign-in screen's form: the application's name, themed.
void styleLogo(QLabel *logo);

// The powered-by line under a sign-in screen's form: a caption, a separator
// and the link button (object names "btnPoweredByPlaceholder",
// "separatorPoweredBy", "btnDodiziPoweredBy").
struct PoweredByLine
{
    QWidget *line = nullptr;
    QPushButton *caption = nullptr;
    QFrame *separator = nullptr;
    QPushButton *link = nullptr;

    static PoweredByLine make(QWidget *parent);
    // Texts, colours and fonts.
    void applyLook() const;
    // Shown by the tenant's "PoweredByLinkVisibility".
    void showByTenantRule() const;
};

// "PoweredByLinkVisibility" read as a boolean text.
bool poweredByShown();
// The scheme of the tenant configuration, the product's public site host, "/".
QString poweredByAddress();
// Opens the powered-by address, only when it is a web address.
void openPoweredByLink();

} // namespace SignInLook
