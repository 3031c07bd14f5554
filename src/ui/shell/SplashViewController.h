#pragma once

#include "core/ui/ScreenInterfaces.h"
#include "ui/shell/ViewController.h"

class QLabel;

// The first scene and root of the presentation stack. Two seconds after it
// has loaded it resumes the saved session into the library, signs the user in
// again after an update, or leads to the sign-in screen (SplashLaunch).
class SplashViewController : public ViewController, public IdentifiedScreen
{
    Q_OBJECT
    Q_INTERFACES(IdentifiedScreen)
public:
    explicit SplashViewController(QWidget *parent = nullptr);

    ScreenKind screenKind() const override { return ScreenKind::FirstScene; }

    void launchRootView();
    void goWithPersistentLogin();
    void goWithNewUserLogin();

protected:
    void viewDidLoad() override;
    // The scenes that follow cover this one: its caption goes, or it would
    // show through wherever they leave a gap.
    void prepareForSegue(StoryboardSegue *segue) override;

private:
    QLabel *m_caption = nullptr;
};
