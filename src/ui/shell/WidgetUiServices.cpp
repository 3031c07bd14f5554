/*
 * Connects the program logic's interfaces for screens, loaders, alerts, the browser and documents
 * to Qt widgets. The logic hands over plain QObject pointers, which are cast back to the widget
 * type needed before use. Screen calls end in ViewController's methods, a loader is an
 * HSProgressView laid over its host, and an alert is a message box whose answer comes back later
 * through the request's handler. installWidgetImplementations() registers one object of each kind
 * and starts the key watching that the alerts rely on.
 */
#include "ui/shell/WidgetUiServices.h"

#include "core/state/Language.h"
#include "core/ui/UiServices.h"
#include "core/ui/UtilityLoaders.h"
#include "ui/common/Autoresizing.h"
#include "ui/common/HSProgressView.h"
#include "ui/common/ViewDecoration.h"
#include "ui/shell/AppDelegate.h"
#include "ui/shell/TypingBurst.h"
#include "ui/shell/ViewController.h"

#include <QDesktopServices>
#include <QLabel>
#include <QMainWindow>
#include <QMessageBox>
#include <QPushButton>

namespace {

// Gives null for a null object as well as for one that is no widget, so callers need one test for
// both.
QWidget *asWidget(QObject *object)
{
    return qobject_cast<QWidget *>(object);
}

class WidgetScreenPlatform : public ScreenPlatform
{
public:
    QObject *presentingScreen(QObject *screen) override
    {
        auto *controller = qobject_cast<ViewController *>(screen);
        return controller ? controller->presentingViewController() : nullptr;
    }
    // Both objects must be screens, or nothing happens. The presenter then checks for itself that
    // it presented this screen and ignores any other.
    void dismissFromPresenter(QObject *presenter, QObject *screen) override
    {
        auto *from = qobject_cast<ViewController *>(presenter);
        auto *controller = qobject_cast<ViewController *>(screen);
        if (from && controller)
            from->dismissViewController(controller);
    }
    void closeWindowOfScreen(QObject *screen) override
    {
        // window() is the top-level window around the screen, so for a screen presented inside
        // another one this closes the window of both.
        if (QWidget *view = asWidget(screen))
            view->window()->close();
    }
    void setControlsEnabled(QObject *screen, bool enabled) override
    {
        ViewCustom::setEnabled(asWidget(screen), enabled);
    }
    // Calls the hook directly, past the once-only check of the first showing, so a screen can be
    // told of each return to it.
    void viewWillAppear(QObject *screen) override
    {
        if (auto *controller = qobject_cast<ViewController *>(screen))
            controller->viewWillAppear();
    }
    // The segue's result is dropped: an identifier the storyboard does not know leaves the screen
    // as it is, without a word to the caller.
    void performSegue(QObject *screen, const QString &identifier) override
    {
        if (auto *controller = qobject_cast<ViewController *>(screen))
            controller->performSegueWithIdentifier(identifier);
    }
    QObject *mainContentView() override
    {
        AppDelegate *delegate = AppDelegate::sharedDelegate();
        QWidget *window = delegate ? delegate->mainWindow() : nullptr;
        auto *mainWindow = qobject_cast<QMainWindow *>(window);
        // Falls back to the window itself when it is no QMainWindow or has no central widget yet;
        // the result is null while there is no delegate or no window.
        if (mainWindow && mainWindow->centralWidget())
            return mainWindow->centralWidget();
        return window;
    }
};

// Walks the widget tree depth first and adds to `found` in child order. The walk does not go down
// into an overlay it has found, so an overlay nested in another is not listed.
void collectOverlays(QWidget *view, QList<QObject *> &found)
{
    for (QObject *child : view->children()) {
        auto *widget = qobject_cast<QWidget *>(child);
        if (!widget)
            continue;
        if (qobject_cast<HSProgressView *>(widget))
            found.append(widget);
        else if (!widget->children().isEmpty())
            collectOverlays(widget, found);
    }
}

class WidgetLoaderPlatform : public LoaderOverlayPlatform
{
public:
    QList<QObject *> allHSLoadersForView(QObject *view) override
    {
        QList<QObject *> found;
        if (QWidget *widget = asWidget(view))
            collectOverlays(widget, found);
        return found;
    }
    // Goes by the tag, whereas allHSLoadersForView() goes by class: an HSProgressView with another
    // tag is listed there and still answers false here.
    bool isLoaderOverlay(QObject *view) override { return HSProgressView::tagOf(view) == Utility::HSLoaderTag; }
    bool addLoaderOverlay(QObject *host, const QString &message, const QString &percentage) override
    {
        QWidget *hostView = asWidget(host);
        if (!hostView)
            return false;
        // A screen still fading in over the host is see-through, and the one
        // it covers would show under the loader: it is shown as it ends up.
        ViewController::finishPresentationsIn(hostView);
        // Made without a parent, at the host's size; it joins the host a few lines down, once its
        // texts and tag are set.
        HSProgressView *overlay = HSProgressView::create(hostView->rect());
        if (!overlay)
            return false;
        overlay->startAnimating();
        // The percentage goes first here, the reverse of this method's own parameter order.
        overlay->setTextWithDownloadPercentage(percentage, message);
        overlay->setTag(Utility::HSLoaderTag);
        overlay->setParent(hostView);
        overlay->setGeometry(hostView->rect());
        // The overlay keeps covering its host when the window is resized.
        Autoresizing::setMask(overlay, Autoresizing::SizeFlexible);
        // Qt hides a widget when its parent changes, so show() must come after setParent().
        // raise() then puts the overlay above the children the host already had.
        overlay->show();
        overlay->raise();
        return true;
    }
    void setLoaderTexts(QObject *overlay, const QString &percentage, const QString &message) override
    {
        if (auto *view = qobject_cast<HSProgressView *>(overlay))
            view->setTextWithDownloadPercentage(percentage, message);
    }
    void removeLoaderOverlay(QObject *overlay) override
    {
        if (auto *view = qobject_cast<HSProgressView *>(overlay)) {
            view->stopAnimating();
            view->hide();
            // Detached at once, because deleteLater() waits for the event loop: a search of the
            // host made right after this no longer finds the overlay.
            view->setParent(nullptr);
            view->deleteLater();
        }
    }
    void updateLayerView(QObject *) override
    {
        // Widgets need no layer switch.
    }
};

class WidgetAlertPlatform : public AlertPlatform
{
public:
    // Returns before the user has answered. The box lives on the heap, deletes itself on closing,
    // and reports the button through the request's handler.
    void beginAlertSheet(const AlertRequest &request) override
    {
        AppDelegate *delegate = AppDelegate::sharedDelegate();
        QWidget *window = delegate ? delegate->mainWindow() : nullptr;
        auto *box = new QMessageBox(window);
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->setObjectName(QStringLiteral("KLAlert"));
        box->setIcon(QMessageBox::Information);
        box->setWindowTitle(request.title);
        box->setTextFormat(Qt::PlainText);
        box->setText(request.title);
        box->setInformativeText(request.message);
        // Shown as it is: no markup is read from the message either.
        if (auto *informative = box->findChild<QLabel *>(QStringLiteral("qt_msgbox_informativelabel")))
            informative->setTextFormat(Qt::PlainText);
        QPushButton *first = box->addButton(request.defaultButton, QMessageBox::AcceptRole);
        QPushButton *second = nullptr;
        // An empty alternate title means an alert with one button; `second` stays null, and the
        // code below tests for that.
        if (!request.alternateButton.isEmpty())
            second = box->addButton(request.alternateButton, QMessageBox::ActionRole);
        box->setDefaultButton(first);
        // Escape answers the button titled Cancel, or the only button; never
        // an arbitrary one.
        const QString cancel = CustomLocalizedString("ID_ALERT_BUTTON_TITLE_CANCEL");
        // With "OK" as default and the Cancel title as alternate, Escape presses the second
        // button. With two buttons and neither titled Cancel, no escape button is set, and as
        // neither role is a rejecting one Qt picks none itself: Escape leaves the alert open.
        if (!second)
            box->setEscapeButton(first);
        else if (request.alternateButton == cancel)
            box->setEscapeButton(second);
        else if (request.defaultButton == cancel)
            box->setEscapeButton(first);
        // Copied, since `request` is a reference and may be gone by the time a button is clicked.
        const auto handler = request.handler;
        QObject::connect(box, &QMessageBox::buttonClicked, box, [first, second, handler](QAbstractButton *button) {
            if (!handler)
                return;
            // The handler gets 1000 for the default button and 1001 for the alternate one; the
            // logic tells the answers apart by these values.
            if (button == first)
                handler(1000);
            else if (second && button == second)
                handler(1001);
        });
        if (window)
            box->setWindowModality(Qt::WindowModal);
        // An alert that comes while the user types elsewhere (an offer over
        // the sign-in form) must not take the Return meant for the form.
        TypingBurst::protect(box);
        box->open();
    }
};

class DesktopBrowserPlatform : public BrowserPlatform
{
public:
    // The result says whether the desktop took the request, not whether the page opened.
    bool openUrl(const QUrl &url) override { return QDesktopServices::openUrl(url); }
};

class DesktopDocumentPlatform : public DocumentPlatform
{
public:
    bool openFileUrl(const QUrl &fileUrl) override { return QDesktopServices::openUrl(fileUrl); }
};

} // namespace

namespace UiServices {

void installWidgetImplementations()
{
    // Static, because the setters are given bare addresses: the objects must last as long as the
    // program may call them. A second call would register the same objects again.
    static WidgetScreenPlatform screens;
    static WidgetLoaderPlatform loaders;
    static WidgetAlertPlatform alerts;
    static DesktopBrowserPlatform browser;
    static DesktopDocumentPlatform documents;
    setScreens(&screens);
    setLoaders(&loaders);
    setAlerts(&alerts);
    setBrowser(&browser);
    setDocuments(&documents);
    TypingBurst::watchApplication();
}

} // namespace UiServices
