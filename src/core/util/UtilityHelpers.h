#pragma once

#include <QFont>
#include <QSizeF>
#include <QString>

// Text measuring and the link and e-mail tests. The data-folder helpers live
// in core/state/UtilityFolders.h, the web caches in core/ui/UtilityWebCache.h,
// the view decorations with the widgets (ui/common/ViewDecoration.h).
namespace Utility {

// --- text measuring (any queue with a GUI application) -------------------------
// Height of the text wrapped at the constraint width: the constraint height
// when it does not fit, else the measured height plus 2. A null text gives 2.
double heightOfText(const QString &text, const QFont &font, const QSizeF &constraintSize);
// Kind 1: the height is given and the width is free; kind 2: the width is
// given and the height is free. Any other kind, or a null text, gives 0 x 0.
QSizeF returnLabelSizeForText(const QString &text, const QFont &font, int sizeConstraintFor, double constraintValue);

// --- tests on texts (any queue) ----------------------------------------------------
// True when the lower-cased text begins with "http" or "ftp".
bool isHostedPath(const QString &path);
bool isUserNameAsValidEmailAddresss(const QString &userName);

} // namespace Utility
