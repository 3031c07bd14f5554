/*
 * Keeps one atomic pointer per platform interface, plus a loader-stop callback behind a mutex. The
 * set functions store what the getters later load from whichever thread asks. Storing a pointer
 * takes no ownership and deletes nothing, so an installed platform must outlive its use.
 */
#include "core/ui/UiServices.h"

#include <QMutex>

#include <atomic>

namespace {
// Each pointer starts null, so a getter called before installation returns nullptr and its caller
// has to test for that.
std::atomic<ScreenPlatform *> screenPlatform{nullptr};
std::atomic<LoaderOverlayPlatform *> loaderPlatform{nullptr};
std::atomic<AlertPlatform *> alertPlatform{nullptr};
std::atomic<WebDataPlatform *> webDataPlatform{nullptr};
std::atomic<BrowserPlatform *> browserPlatform{nullptr};
std::atomic<DocumentPlatform *> documentPlatform{nullptr};
std::atomic<SpeechPlatform *> speechPlatform{nullptr};

// A std::function is not trivially copyable and cannot sit in a std::atomic, hence the mutex for
// the observer.
QMutex observerMutex;
std::function<void()> installedLoaderStopObserver;
} // namespace

namespace UiServices {

ScreenPlatform *screens()
{
    return screenPlatform.load();
}
LoaderOverlayPlatform *loaders()
{
    return loaderPlatform.load();
}
AlertPlatform *alerts()
{
    return alertPlatform.load();
}
WebDataPlatform *webData()
{
    return webDataPlatform.load();
}
BrowserPlatform *browser()
{
    return browserPlatform.load();
}
DocumentPlatform *documents()
{
    return documentPlatform.load();
}

SpeechPlatform *speech()
{
    return speechPlatform.load();
}

void setScreens(ScreenPlatform *platform)
{
    screenPlatform.store(platform);
}
void setLoaders(LoaderOverlayPlatform *platform)
{
    loaderPlatform.store(platform);
}
void setAlerts(AlertPlatform *platform)
{
    alertPlatform.store(platform);
}
void setWebData(WebDataPlatform *platform)
{
    webDataPlatform.store(platform);
}
void setBrowser(BrowserPlatform *platform)
{
    browserPlatform.store(platform);
}
void setDocuments(DocumentPlatform *platform)
{
    documentPlatform.store(platform);
}

void setSpeech(SpeechPlatform *platform)
{
    speechPlatform.store(platform);
}

void setLoaderStopObserver(std::function<void()> observer)
{
    QMutexLocker lock(&observerMutex);
    // Replaces the earlier observer, so there is one at a time; an empty function removes it.
    installedLoaderStopObserver = std::move(observer);
}

std::function<void()> loaderStopObserver()
{
    QMutexLocker lock(&observerMutex);
    // The copy is made before the lock is released, so a later replacement does not change what
    // the caller holds.
    return installedLoaderStopObserver;
}

void notifyLoaderStopped()
{
    std::function<void()> observer;
    {
        QMutexLocker lock(&observerMutex);
        // Copied under the lock but called outside it: an observer that calls
        // setLoaderStopObserver would otherwise deadlock on the non-recursive mutex.
        observer = installedLoaderStopObserver;
    }
    if (observer)
        observer();
}

} // namespace UiServices
