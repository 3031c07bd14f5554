#pragma once

// A sign-in window in a real main window with the main storyboard, alerts
// recorded, and key presses sent as a user's.
#include "core/state/SessionState.h"
#include "core/state/SettingsKeys.h"
#include "core/state/SettingsStore.h"
#include "core/ui/PresentationStack.h"
#include "core/ui/UiServices.h"
#include "support/TestSupport.h"
#include "ui/shell/AppDelegate.h"
#include "ui/shell/MainStoryboard.h"
#include "ui/shell/Storyboard.h"
#include "ui/signin/LoginViewController.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMainWindow>
#include <QStringList>

#include <memory>

namespace SignInTesting {

class RecordingAlerts : public AlertPlatform
{
public:
    void beginAlertSheet(const AlertRequest &request) override { messages << request.message; }
    QStringList messages;
};

// What a user's key press does to the widget with the focus (or the given one).
inline void pressKey(QWidget *widget, int key, const QString &text = QString(),
                     Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
    QApplication::sendEvent(widget, &press);
    QKeyEvent release(QEvent::KeyRelease, key, modifiers, text);
    QApplication::sendEvent(widget, &release);
}

// Types the text into the widget, one character (or surrogate pair) at a time.
inline void typeInto(QWidget *widget, const QString &text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const qsizetype length = text.at(i).isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        pressKey(widget, 0, text.mid(i, length));
        i += length - 1;
    }
}

// A paste: the whole text arrives in one edit.
inline void pasteInto(QWidget *widget, const QString &text)
{
    pressKey(widget, 0, text);
}

inline QString topScreenName()
{
    QObject *top = PresentationStack::shared().top();
    return top ? top->objectName() : QString();
}

// The start-up configuration's switches as the sign-in window reads them.
inline void configureStartUp(const QString &appId, const QString &singleSignOn, const QString &poweredBy)
{
    SharedDictionary &table = SettingsStore::shared().dicParseXMLElements();
    table.setValue(QString::fromLatin1(PathConfigKeys::kLoginWithDunmereSSOVisibility), singleSignOn);
    table.setValue(QString::fromLatin1(PathConfigKeys::kPoweredByLinkVisibility), poweredBy);
    table.setValue(QString::fromLatin1(PathConfigKeys::kPublicSiteHost), QStringLiteral("www.dodizi.com"));
    SessionState::shared().setMultiTenantData(std::nullopt);
    SessionState::shared().setStrEmbeddedAppID(appId);
}

// A main window whose content is a new sign-in screen made by the storyboard.
class SignInWindow
{
public:
    SignInWindow()
    {
        delegate = std::make_unique<AppDelegate>();
        delegate->setMainStoryboard(MainStoryboard::load());
        window = std::make_unique<QMainWindow>();
        window->resize(1000, 700);
        delegate->setMainWindow(window.get());
    }
    ~SignInWindow()
    {
        PresentationStack::shared().clear();
        window.reset();
        delegate.reset();
    }

    LoginViewController *open()
    {
        login = qobject_cast<LoginViewController *>(delegate->mainStoryboard()->instantiateControllerWithIdentifier(
            QString::fromLatin1(MainStoryboard::kLoginScene)));
        delegate->setContentViewController(login);
        window->show();
        window->activateWindow();
        QApplication::setActiveWindow(window.get());
        TestSupport::processMainQueue();
        return login;
    }

    std::unique_ptr<AppDelegate> delegate;
    std::unique_ptr<QMainWindow> window;
    LoginViewController *login = nullptr;
};

} // namespace SignInTesting
