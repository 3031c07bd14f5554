#pragma once

#include "core/ui/PresentationStack.h"
#include "core/ui/UiServices.h"
#include "core/ui/UtilityScreens.h"
#include "ui/shell/MainStoryboard.h"
#include "ui/shell/ProductPathScreen.h"
#include "ui/shell/ViewController.h"

// The media and web product screen lives in a library these tests don't
// link: a screen in its place keeps the path the presenter hands it. Found
// with dynamic_cast (no meta-object: the details tests include it too).
class LaunchScreenDouble : public ViewController, public ProductPathScreen
{
public:
    QString productPath() const override { return m_path; }
    void setProductPath(const QString &path) override { m_path = path; }
    void back()
    {
        Utility::dismissViewController(this);
        if (ScreenPlatform *screens = UiServices::screens())
            screens->viewWillAppear(PresentationStack::shared().top());
    }
    static void install()
    {
        MainStoryboard::registerScene(MainStoryboard::kMiscProductLaunchScene, [] { return new LaunchScreenDouble; });
    }

protected:
    void viewDidLoad() override { Utility::presentViewController(this); }

private:
    QString m_path;
};
