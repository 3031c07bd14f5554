#pragma once

#include "ui/shell/ViewController.h"

#include <QList>
#include <QVariantMap>

class QListWidget;

// The account menu: a popover of the top bar listing about, privacy policy,
// change language, account, Help and sign-out by the tenant's switches and the
// user's role, and carrying out the chosen row's command. Each menu row is a
// map of "Element", "Title", "Image" and "Tag" (the command).
class MenuOptionsViewController : public ViewController
{
    Q_OBJECT
public:
    static constexpr int kMenuWidth = 160;
    static constexpr int kRowHeight = 36;
    // The height the bar gives the menu per row.
    static constexpr int kMenuRowSpacing = 38;

    enum Command : int {
        CommandAbout = 0,
        CommandPrivacyPolicy = 1,
        CommandChangeLanguage = 2,
        CommandHelp = 3,
        CommandAccount = 4,
        CommandLogout = 5,
    };

    explicit MenuOptionsViewController(QWidget *parent = nullptr);

    // Builds the rows afresh (never doubled).
    void configureMenuOptions();
    QList<QVariantMap> menuOptionsArray() const { return m_menuOptionsArray; }
    void setMenuOptionsArray(const QList<QVariantMap> &rows) { m_menuOptionsArray = rows; }
    QListWidget *tableViewOptions() const { return m_tableViewOptions; }

    // The command of the row (none for a row outside the list), then the menu closes.
    void tableViewSelectionDidChange(int row);

protected:
    void viewDidLoad() override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void closeMenu();

    QList<QVariantMap> m_menuOptionsArray;
    QListWidget *m_tableViewOptions = nullptr;
};
