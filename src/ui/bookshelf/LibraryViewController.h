#pragma once

#include "core/ui/ScreenInterfaces.h"
#include "ui/shell/StandInScreen.h"

// The library screen (stand-in until the bookshelf screen arrives).
class LibraryViewController : public StandInScreen, public IdentifiedScreen
{
    Q_OBJECT
    Q_INTERFACES(IdentifiedScreen)
public:
    explicit LibraryViewController(QWidget *parent = nullptr);

    ScreenKind screenKind() const override { return ScreenKind::Library; }
};
