#pragma once

#include <QFont>
#include <QSizeF>
#include <QString>

// Text measuring, the hidden launch folder, folder emptying, link and e-mail
// tests and the web caches. The view decorations live with the widgets
// (ui/common/ViewDecoration.h).
namespace Utility {

// --- text measuring (any queue with a GUI application) -------------------------
// Height of the text wrapped at the constraint width: the constraint height
// when it does not fit, else the measured height plus 2. A null text gives 2.
double heightOfText(const QString &text, const QFont &font, const QSizeF &constraintSize);
// Kind 1: the height is given and the width is free; kind 2: the width is
// given and the height is free. Any other kind, or a null text, gives 0 x 0.
QSizeF returnLabelSizeForText(const QString &text, const QFont &font, int sizeConstraintFor, double constraintValue);

// --- folders (any queue; not two createTempHiddenDir at once) --------------------
// The data folder's "content/.launchedProduct", made anew and empty; a null
// text when it cannot be made (also when the data folder is not set).
QString createTempHiddenDir();
void removeTempHiddenDir();
// Deletes every entry of the folder and keeps the folder. Only folders inside
// the data folder are emptied: anything else is refused and logged.
void removeAllFilesFromDirectoryAtPath(const QString &dirPath);

// --- tests on texts (any queue) ----------------------------------------------------
// True when the lower-cased text begins with "http" or "ftp".
bool isHostedPath(const QString &path);
bool isUserNameAsValidEmailAddresss(const QString &userName);

// --- web caches (main queue; every web view of the process is affected) --------
// Turns web caching down to nothing for the rest of the process and deletes
// the cached replies and all cookies.
void removeCacheDataFromWebView();
void clearWebviewCacheWithCookies(bool withCookies);

} // namespace Utility
