#pragma once

#include "ui/bookshelf/LibraryGridScreen.h"

class QFrame;
class QLabel;
class QToolButton;

// The folder screen: the products of the bookshelf's current folder in the
// same grid, under a blue strip with the folder's title and a back control.
class BrowseFilesViewController : public LibraryGridScreen
{
    Q_OBJECT
public:
    explicit BrowseFilesViewController(LibraryAccess library, QWidget *parent = nullptr);

    ScreenKind screenKind() const override { return ScreenKind::Folder; }

    void viewWillAppear() override;
    void displayContentMessage(bool show) override;
    QLabel *labelLibraryHeaderTitle() const { return m_labelTitle; }
    // Back to the screen below, which appears again.
    Q_INVOKABLE void btnBackDodiziLogoClicked();

    static constexpr char kLaunchSegue[] = "BrowseProductsToMiscProductLaunchIdentifier";

protected:
    void viewDidLoad() override;
    QString launchSegueIdentifier() const override { return QString::fromLatin1(kLaunchSegue); }
    // A folder inside a folder opens on a new folder screen, as a click does.
    void openFolderFromButton(const QString &folderId) override { openFolder(folderId); }
    void leaveRequested() override { btnBackDodiziLogoClicked(); }
    // Books included: the folder grid shows no preprocessing overlay.
    bool spinnerAfterDownload(const QString &) const override { return true; }

private:
    void themeConfigurations();

    QFrame *m_boxLibraryHeader = nullptr;
    QLabel *m_labelTitle = nullptr;
    QToolButton *m_btnBack = nullptr;
    bool m_isViewDidLoadInvoked = false;
};
