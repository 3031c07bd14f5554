/*
 * Backs the application's web data service with Qt WebEngine's default profile and runs the web
 * sign-in screen's own install step.
 */
#include "ui/reader/WebUiServices.h"

#include "core/ui/UiServices.h"
#include "ui/signin/LoginWebVC.h"

#include <QWebEngineCookieStore>
#include <QWebEngineProfile>

namespace {

class WidgetWebDataPlatform : public WebDataPlatform
{
public:
    void useMinimalCache() override
    {
        QWebEngineProfile *profile = QWebEngineProfile::defaultProfile();
        profile->setHttpCacheType(QWebEngineProfile::NoCache);
        // Zero leaves the size to Qt WebEngine; the NoCache type is what turns caching off.
        profile->setHttpCacheMaximumSize(0);
    }
    void clearCachedReplies() override { QWebEngineProfile::defaultProfile()->clearHttpCache(); }
    void deleteAllCookies() override { QWebEngineProfile::defaultProfile()->cookieStore()->deleteAllCookies(); }
};

} // namespace

namespace UiServices {

void installWebImplementations()
{
    // Static, because only its address is handed over.
    static WidgetWebDataPlatform webData;
    setWebData(&webData);
    LoginWebVC::install();
}

} // namespace UiServices
