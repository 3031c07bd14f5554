#pragma once

#include "core/ui/PresentationStack.h"
#include "core/ui/UiServices.h"
#include "core/ui/UtilityScreens.h"
#include "ui/shell/MainStoryboard.h"
#include "ui/shell/ProductPathScreen.h"
#include "ui/shell/ViewController.h"

#include <QUrl>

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

// Documents open in the desktop's viewer: the opener in its place records the
// file it is handed, so that no test starts a real application.
class DocumentOpenerDouble : public DocumentPlatform
{
public:
    DocumentOpenerDouble() : m_previous(UiServices::documents()) { UiServices::setDocuments(this); }
    ~DocumentOpenerDouble() override { UiServices::setDocuments(m_previous); }
    DocumentOpenerDouble(const DocumentOpenerDouble &) = delete;
    DocumentOpenerDouble &operator=(const DocumentOpenerDouble &) = delete;
    bool openFileUrl(const QUrl &fileUrl) override
    {
        opened << fileUrl.toLocalFile();
        return true;
    }
    QStringList opened;

private:
    DocumentPlatform *m_previous;
};
