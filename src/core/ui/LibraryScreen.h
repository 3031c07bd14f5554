#pragma once

#include <QObject>

// The library screen's part that the bookshelf records call: new or changed
// products are in, the shelf is to be loaded again. The library screen
// implements it; without one on the presentation stack nothing is sent.
class LibraryIconsReceiver
{
public:
    virtual ~LibraryIconsReceiver() = default;
    virtual void newIconsAdded() = 0;
};

Q_DECLARE_INTERFACE(LibraryIconsReceiver, "dodizi.core.ui.LibraryIconsReceiver")

namespace LibraryScreen {

// Main queue only. Sends newIconsAdded to the lowest library screen of the
// presentation stack when it takes it; false when none was sent.
bool sendNewIconsAdded();

} // namespace LibraryScreen
