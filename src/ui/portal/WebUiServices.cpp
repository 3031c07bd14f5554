/*
 * Puts the web engine's implementations behind the interfaces the application's logic calls: one
 * object empties caches and cookies, and the sign-in, portal, reader and learning-record classes
 * each install themselves.
 */
#include "ui/portal/WebUiServices.h"

#include "core/ui/UiServices.h"
#include "ui/portal/OnlineFeaturesWebVC.h"
#include "ui/reader/LearningRecordWebPage.h"
#include "ui/reader/ReaderViewController.h"
#include "ui/signin/LoginWebVC.h"

#include <QWebEngineCookieStore>
#include <QWebEngineProfile>

namespace {

class WidgetWebDataPlatform : public WebDataPlatform
{
public:
    void useMinimalCache() override
    {
        // Only the default profile is changed here; the portal's is left as it is.
        QWebEngineProfile *profile = QWebEngineProfile::defaultProfile();
        profile->setHttpCacheType(QWebEngineProfile::NoCache);
        profile->setHttpCacheMaximumSize(0);
    }
    // The portal's profile goes with the default one: a sign-out leaves no portal session behind.
    void clearCachedReplies() override
    {
        QWebEngineProfile::defaultProfile()->clearHttpCache();
        OnlineFeaturesViewController::portalProfile()->clearHttpCache();
    }
    void deleteAllCookies() override
    {
        QWebEngineProfile::defaultProfile()->cookieStore()->deleteAllCookies();
        OnlineFeaturesViewController::portalProfile()->cookieStore()->deleteAllCookies();
    }
};

} // namespace

namespace UiServices {

void installWebImplementations()
{
    // Static, since the address handed over must stay valid after this function returns.
    static WidgetWebDataPlatform webData;
    setWebData(&webData);
    LoginWebVC::install();
    OnlineFeaturesViewController::install();
    ReaderViewController::install();
    LearningRecordWebPage::install();
}

} // namespace UiServices
