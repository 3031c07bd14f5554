#pragma once

#include "core/ui/LibraryScreen.h"
#include "core/ui/ScreenInterfaces.h"
#include "ui/shell/StandInScreen.h"

class QListWidget;

// The library screen (stand-in until the bookshelf screen arrives): shows the
// shelf as a plain list of product titles.
class LibraryViewController : public StandInScreen, public IdentifiedScreen, public LibraryIconsReceiver
{
    Q_OBJECT
    Q_INTERFACES(IdentifiedScreen LibraryIconsReceiver)
public:
    explicit LibraryViewController(QWidget *parent = nullptr);

    ScreenKind screenKind() const override { return ScreenKind::Library; }

    void newIconsAdded() override;
    void reloadViewsOnFeatureUpdate() override {}
    void updateFilters() override;
    void startSyncViewAnimation() override { m_syncAnimating = true; }
    void stopSyncViewAnimation() override { m_syncAnimating = false; }
    bool isSyncViewAnimating() const override { return m_syncAnimating; }
    void populateViewWithProducts(const QStringList &productIds, bool forceReload) override;

protected:
    void viewDidLoad() override;

private:
    QListWidget *m_shelfList = nullptr;
    bool m_syncAnimating = false;
};
