#pragma once

#include "ui/shell/ViewController.h"

// The first scene and root of the presentation stack. Two seconds after it
// has loaded it resumes the saved session into the library, signs the user in
// again after an update, or leads to the sign-in screen (SplashLaunch).
class SplashViewController : public ViewController
{
    Q_OBJECT
public:
    explicit SplashViewController(QWidget *parent = nullptr);

    void launchRootView();
    void goWithPersistentLogin();
    void goWithNewUserLogin();

protected:
    void viewDidLoad() override;
};
