#pragma once

#include "core/ui/PresentationStack.h"
#include "core/ui/ScreenInterfaces.h"
#include "core/ui/UiServices.h"
#include "core/util/LocalizedStrings.h"
#include "support/RecordingUi.h"

#include <QList>
#include <QObject>
#include <QUrl>

// The message an alert shows for a code without a text of its own.
inline QString byNumber(int code)
{
    return QStringLiteral("COD %1: ").arg(code) + CustomLocalizedString("ID_NO_INFO_RECEIVE_FROM_SERVER_MSG");
}

// A sign-in screen that records the form updates it is given.
class RecordingSignInScreen : public QObject, public IdentifiedScreen, public SignInForm
{
    Q_OBJECT
    Q_INTERFACES(IdentifiedScreen SignInForm)
public:
    using QObject::QObject;
    ScreenKind screenKind() const override { return ScreenKind::SignIn; }
    void showSignInInDisabledFields(const QString &, const QString &) override {}
    void updateUIOnLoginFailureWithCode(int code) override { failureCodes << code; }

    QList<int> failureCodes;
};

class RecordingLibraryScreen : public QObject, public IdentifiedScreen
{
    Q_OBJECT
    Q_INTERFACES(IdentifiedScreen)
public:
    using QObject::QObject;
    ScreenKind screenKind() const override { return ScreenKind::Library; }
};

// Recording screens whose segue to the library puts a library screen on top,
// as the storyboard does, and a browser that records what it is given.
class ChainUi : public RecordingUi, public BrowserPlatform
{
public:
    ChainUi()
    {
        contentView = &root;
        root.setObjectName(QStringLiteral("root"));
        signIn = new RecordingSignInScreen(&root);
        signIn->setObjectName(QStringLiteral("signIn"));
        UiServices::setBrowser(this);
    }
    // The sign-in screen alone on the stack (after the application's reset).
    void showSignIn()
    {
        PresentationStack::shared().clear();
        PresentationStack::shared().append(signIn);
    }
    ~ChainUi() override
    {
        UiServices::setBrowser(nullptr);
        PresentationStack::shared().clear();
    }

    void performSegue(QObject *screen, const QString &identifier) override
    {
        RecordingUi::performSegue(screen, identifier);
        auto *library = new RecordingLibraryScreen(&root);
        library->setObjectName(QStringLiteral("library"));
        PresentationStack::shared().append(library);
    }
    bool openUrl(const QUrl &url) override
    {
        opened << url;
        return true;
    }

    QObject root;
    RecordingSignInScreen *signIn = nullptr;
    QList<QUrl> opened;
};
