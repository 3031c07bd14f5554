/*
 * Tests an address against a short list of schemes before handing it to the installed opener; a
 * refused address or a missing opener gives false and a warning.
 */
#include "core/ui/Browser.h"

#include "core/ui/UiLog.h"
#include "core/ui/UiServices.h"

namespace Browser {

bool isAllowed(const QUrl &url)
{
    if (!url.isValid())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("mailto"))
        return true;
    return (scheme == QLatin1String("http") || scheme == QLatin1String("https")) && !url.host().isEmpty();
}

bool openUrl(const QUrl &url)
{
    if (!isAllowed(url)) {
        // Logs the scheme alone, which keeps the rest of the address out of the log.
        qCWarning(lcUi).noquote() << "refused to open an address with scheme"
                                  << (url.scheme().isEmpty() ? QStringLiteral("(none)") : url.scheme());
        return false;
    }
    BrowserPlatform *browser = UiServices::browser();
    if (!browser) {
        qCWarning(lcUi) << "no desktop session to open an address";
        return false;
    }
    return browser->openUrl(url);
}

} // namespace Browser
