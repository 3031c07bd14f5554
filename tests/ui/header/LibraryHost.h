/*
 * A library screen for tests that counts the picture refreshes it receives, hands them on to a
 * real header bar, and presents itself once its view has loaded.
 */
#pragma once

#include "core/app/ApplicationRoot.h"
#include "core/launch/LibraryAccess.h"
#include "core/ui/ProfileImageHeader.h"
#include "core/ui/ScreenInterfaces.h"
#include "core/ui/UtilityScreens.h"
#include "ui/header/HeaderView.h"
#include "ui/shell/ViewController.h"

// A library screen as the picture service sees it: it forwards the refresh to its bar.
class LibraryHost : public ViewController, public IdentifiedScreen, public ProfileImageHeader
{
    Q_OBJECT
    Q_INTERFACES(IdentifiedScreen ProfileImageHeader)
public:
    // Built before the constructor body runs, because showProfileImage() uses the bar without a
    // null check.
    LibraryHost() : bar(new HeaderView(ApplicationRoot::libraryAccess(), this))
    {
        setObjectName(QStringLiteral("libraryHost"));
    }
    ScreenKind screenKind() const override { return ScreenKind::Library; }
    void showProfileImage() override
    {
        ++refreshes;
        bar->showProfileImage();
    }
    HeaderView *bar;
    // Counts calls to showProfileImage() and is not reset here, so two refreshes read as 2.
    int refreshes = 0;

protected:
    void viewDidLoad() override { Utility::presentViewController(this); }
};
