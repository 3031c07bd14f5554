/*
 * Hands web and mail addresses to the desktop, once isAllowed has accepted the scheme and a GUI
 * application object exists.
 */
#include "platform/Browser.h"

#include "platform/Log.h"

#include <QDesktopServices>
#include <QGuiApplication>

namespace Browser {

bool isAllowed(const QUrl &url)
{
    if (!url.isValid())
        return false;
    const QString scheme = url.scheme().toLower();
    // Mail addresses carry no host, so they are accepted before the host test below.
    if (scheme == QLatin1String("mailto"))
        return true;
    return (scheme == QLatin1String("http") || scheme == QLatin1String("https")) && !url.host().isEmpty();
}

bool openUrl(const QUrl &url)
{
    if (!isAllowed(url)) {
        // Only the scheme is logged, which keeps the rest of the address out of the log.
        qCWarning(lcPlatform).noquote() << "refused to open an address with scheme"
                                        << (url.scheme().isEmpty() ? QStringLiteral("(none)") : url.scheme());
        return false;
    }
    // The desktop services need the GUI application object.
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        qCWarning(lcPlatform) << "no desktop session to open an address";
        return false;
    }
    return QDesktopServices::openUrl(url);
}

} // namespace Browser
