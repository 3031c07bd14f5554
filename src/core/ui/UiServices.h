#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>

class SpeechPlatform;

// The small interfaces through which the logic reaches the screen. A screen
// or view is handed around as a QObject*: the logic never looks inside it.
// The widget layer installs its implementations at start-up; logic tests
// install recording fakes. Every operation here runs on the main queue.

// Primitives of the presentation stack (see PresentationStack).
class ScreenPlatform
{
public:
    virtual ~ScreenPlatform() = default;
    // The screen that presented this one; none for a window's content.
    virtual QObject *presentingScreen(QObject *screen) = 0;
    // Has the presenter take the screen away (its animator's dismissal runs).
    virtual void dismissFromPresenter(QObject *presenter, QObject *screen) = 0;
    // Closes the window that shows the screen.
    virtual void closeWindowOfScreen(QObject *screen) = 0;
    // Switches the controls of the screen's view off or on.
    virtual void setControlsEnabled(QObject *screen, bool enabled) = 0;
    // The appearing hook: screens refresh themselves in it.
    virtual void viewWillAppear(QObject *screen) = 0;
    // The view of the main window's content screen (the usual loader host).
    virtual QObject *mainContentView() = 0;
    // Has the screen run the storyboard segue of that identifier.
    virtual void performSegue(QObject *screen, const QString &identifier) = 0;
};

// Loader overlays over a host view (see UtilityLoaders).
class LoaderOverlayPlatform
{
public:
    virtual ~LoaderOverlayPlatform() = default;
    // The overlays in the view's subtree, the view itself not tested; the
    // search does not go into an overlay.
    virtual QList<QObject *> allHSLoadersForView(QObject *view) = 0;
    // True when the view is itself an overlay (carries the loader tag).
    virtual bool isLoaderOverlay(QObject *view) = 0;
    // Makes an overlay over the host, plays it, sets its texts and adds it
    // frontmost; false when no overlay could be made.
    virtual bool addLoaderOverlay(QObject *host, const QString &message, const QString &percentage) = 0;
    // A null text stands for none.
    virtual void setLoaderTexts(QObject *overlay, const QString &percentage, const QString &message) = 0;
    // Pauses the animation and takes the overlay out of the view tree.
    virtual void removeLoaderOverlay(QObject *overlay) = 0;
    virtual void updateLayerView(QObject *overlay) = 0;
};

// One alert sheet on the main window.
struct AlertRequest
{
    QString title;
    QString message;
    QString defaultButton;
    QString alternateButton;                   // empty: a one-button alert
    std::function<void(int response)> handler; // may be empty
};

class AlertPlatform
{
public:
    virtual ~AlertPlatform() = default;
    virtual void beginAlertSheet(const AlertRequest &request) = 0;
};

// The web engine's process-wide cache and cookie store.
class WebDataPlatform
{
public:
    virtual ~WebDataPlatform() = default;
    // Turns caching down to nothing for the rest of the process.
    virtual void useMinimalCache() = 0;
    virtual void clearCachedReplies() = 0;
    virtual void deleteAllCookies() = 0;
};

// The desktop's opener of links (the system browser, the mail program). The
// address has passed Browser::isAllowed already.
class BrowserPlatform
{
public:
    virtual ~BrowserPlatform() = default;
    // True when the address was handed to the desktop.
    virtual bool openUrl(const QUrl &url) = 0;
};

// The desktop's opener of local documents in their default application. The
// file URL has passed DocumentOpener's checks already.
class DocumentPlatform
{
public:
    virtual ~DocumentPlatform() = default;
    // True when an application took the file.
    virtual bool openFileUrl(const QUrl &fileUrl) = 0;
};

// Where the implementations are installed. Set once at start-up (or by a
// test), read from any queue; an operation with nothing installed does nothing.
namespace UiServices {

ScreenPlatform *screens();
LoaderOverlayPlatform *loaders();
AlertPlatform *alerts();
WebDataPlatform *webData();
BrowserPlatform *browser();
DocumentPlatform *documents();
// The speech synthesizers of read-aloud (core/ui/SpeechSynthesizer.h).
SpeechPlatform *speech();

void setScreens(ScreenPlatform *platform);
void setLoaders(LoaderOverlayPlatform *platform);
void setAlerts(AlertPlatform *platform);
void setWebData(WebDataPlatform *platform);
void setBrowser(BrowserPlatform *platform);
void setDocuments(DocumentPlatform *platform);
void setSpeech(SpeechPlatform *platform);

// Called once at the end of every loader stop, on the main queue; the
// synchronisation manager hooks its finish check in here.
void setLoaderStopObserver(std::function<void()> observer);
std::function<void()> loaderStopObserver();
void notifyLoaderStopped();

} // namespace UiServices
