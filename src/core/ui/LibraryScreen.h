#pragma once

#include <QObject>
#include <QStringList>

// The library screen's part that the logic calls: new or changed products
// are in, the feature switches or filters changed, the sync animation, and
// the shelf list to show. The library screen implements it; without one on
// the presentation stack nothing is sent. Main queue only.
class LibraryIconsReceiver
{
public:
    virtual ~LibraryIconsReceiver() = default;
    // Asks the bookshelf to reload.
    virtual void newIconsAdded() = 0;
    virtual void reloadViewsOnFeatureUpdate() = 0;
    virtual void updateFilters() = 0;
    // Starts the header's sync animation and dismisses the search bar.
    virtual void startSyncViewAnimation() = 0;
    virtual void stopSyncViewAnimation() = 0;
    virtual bool isSyncViewAnimating() const = 0;
    // The shelf's product ids in display order; forceReload: reload the view whole.
    virtual void populateViewWithProducts(const QStringList &productIds, bool forceReload) = 0;
    // The text of the search field; the shelf query filters by it.
    virtual QString searchFieldLibraryProducts() const { return {}; }
};

Q_DECLARE_INTERFACE(LibraryIconsReceiver, "dodizi.core.ui.LibraryIconsReceiver")

namespace LibraryScreen {

// Main queue only. Sends newIconsAdded to the lowest library screen of the
// presentation stack when it takes it; false when none was sent.
bool sendNewIconsAdded();
// The lowest library screen of the presentation stack, when it takes the calls.
QObject *libraryOnStack();
// The screen on top when it is a library screen that takes the calls.
QObject *libraryOnTop();
// The receiver of a screen found above (nullptr for none).
LibraryIconsReceiver *receiver(QObject *screen);

} // namespace LibraryScreen
