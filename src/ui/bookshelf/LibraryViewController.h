#pragma once

#include "ui/shell/StandInScreen.h"

// The library screen (stand-in until the bookshelf screen arrives).
class LibraryViewController : public StandInScreen
{
    Q_OBJECT
public:
    explicit LibraryViewController(QWidget *parent = nullptr);
};
