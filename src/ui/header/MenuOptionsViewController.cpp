/*
 * Builds a list of menu rows from the tenant's switches and the user's role, shows them in a list
 * widget and runs the command of the chosen one. The array of row maps is the source for both:
 * viewDidLoad makes one list item per map in the same order, and a chosen row number is used as an
 * index back into the array. Choosing a row closes the popover before its command starts.
 */
#include "ui/header/MenuOptionsViewController.h"

#include "core/app/DodiziManager.h"
#include "core/services/TenantSettingsManager.h"
#include "core/services/UtilityNetwork.h"
#include "core/util/LocalizedStrings.h"
#include "ui/header/BundleImage.h"
#include "ui/header/HeaderScenes.h"
#include "ui/header/LanguageChooser.h"

#include <QKeyEvent>
#include <QListWidget>
#include <QVBoxLayout>

namespace {

// The title is translated here, when the row is built. "Tag" is what the command is chosen by
// later; "Element" plays no part in that.
QVariantMap menuRow(const char *element, const char *titleKey, const char *image, int tag)
{
    return {{QStringLiteral("Element"), QString::fromLatin1(element)},
            {QStringLiteral("Title"), CustomLocalizedString(titleKey)},
            {QStringLiteral("Image"), QString::fromLatin1(image)},
            {QStringLiteral("Tag"), tag}};
}

// A null property means the screen needs no argument, as for the about screen. Otherwise the value
// is set before the screen is presented.
void openScene(const char *scene, const char *property, int value)
{
    ViewController *screen = HeaderScenes::make(QString::fromLatin1(scene));
    if (screen && property)
        screen->setProperty(property, value);
    HeaderScenes::presentOnTop(screen);
}

} // namespace

MenuOptionsViewController::MenuOptionsViewController(QWidget *parent) : ViewController(parent)
{
    setObjectName(QStringLiteral("MenuOptionsViewController"));
}

void MenuOptionsViewController::configureMenuOptions()
{
    // Cleared first because this runs twice for a menu opened from the bar: once so that the bar
    // can count the rows for the height, and again in viewDidLoad.
    m_menuOptionsArray.clear();
    m_menuOptionsArray.append(menuRow("About_us", "ID_OPTION_ABOUT", "about", CommandAbout));
    m_menuOptionsArray.append(
        menuRow("Privacy_policy", "ID_OPTION_PRIVACY_POLICY", "privacy_policy", CommandPrivacyPolicy));
    if (TenantSettingsManager::isFeatureAvailable("MultiLanguageVisibility"))
        m_menuOptionsArray.append(
            menuRow("Change_language", "ID_OPTION_CHANGE_LANGUAGE", "change_language", CommandChangeLanguage));
    const UserRoleType role = Utility::UserType();
    // Needs both the tenant's switch and one of the two individual roles; other users get no
    // account row even with the switch on. With all the conditional rows the menu has six, without
    // them three.
    if (TenantSettingsManager::isFeatureAvailable("AccountOptionVisibilty") &&
        (role == UserRoleIndividualUser || role == UserRoleIndividualTeacher))
        m_menuOptionsArray.append(menuRow("Account", "ID_OPTION_ACCOUNT", "account", CommandAccount));
    if (TenantSettingsManager::isFeatureAvailable("Mobihelp"))
        m_menuOptionsArray.append(menuRow("Help", "ID_OPTION_HELP", "help", CommandHelp));
    m_menuOptionsArray.append(menuRow("Logout", "ID_OPTION_LOGOUT", "logout", CommandLogout));
}

void MenuOptionsViewController::viewDidLoad()
{
    ViewController::viewDidLoad();
    // The array must be complete before the loop below, which makes the list items from it once.
    configureMenuOptions();
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_tableViewOptions = new QListWidget(this);
    m_tableViewOptions->setObjectName(QStringLiteral("tableViewOptions"));
    m_tableViewOptions->setFrameShape(QFrame::NoFrame);
    m_tableViewOptions->setIconSize(QSize(18, 18));
    // With no scroll bars the menu has to be tall enough for its rows. The bar allows 38 per row
    // for rows of 36: five rows take 180 of 190.
    m_tableViewOptions->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_tableViewOptions->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_tableViewOptions->setStyleSheet(
        QStringLiteral("QListWidget { background: white; color: rgb(51, 51, 51); font-family: 'SFUIText-Regular'; "
                       "font-size: 12px; } QListWidget::item { padding-left: 6px; }"));
    for (const QVariantMap &row : std::as_const(m_menuOptionsArray)) {
        auto *item = new QListWidgetItem(QIcon(BundleImage::named(row.value(QStringLiteral("Image")).toString())),
                                         row.value(QStringLiteral("Title")).toString());
        // The fixed height keeps the rows in step with the height the bar works out from their
        // number.
        item->setSizeHint(QSize(kMenuWidth, kRowHeight));
        m_tableViewOptions->addItem(item);
    }
    layout->addWidget(m_tableViewOptions);
    connect(m_tableViewOptions, &QListWidget::itemClicked, this,
            [this](QListWidgetItem *item) { tableViewSelectionDidChange(m_tableViewOptions->row(item)); });
    // Besides the click above, activation brings in the keyboard, such as Enter on the current
    // row.
    connect(m_tableViewOptions, &QListWidget::itemActivated, this,
            [this](QListWidgetItem *item) { tableViewSelectionDidChange(m_tableViewOptions->row(item)); });
}

// row counts from 0 in the order of the array, so the array must not be reordered once the list
// has been filled.
void MenuOptionsViewController::tableViewSelectionDidChange(int row)
{
    // QListWidget::row gives -1 for an item it does not hold. Such a row is turned away before the
    // menu is closed, so the menu stays open.
    if (row < 0 || row >= m_menuOptionsArray.size())
        return;
    // Fetched before the menu closes, for the language sheet: its owner must be the window behind,
    // not the closing popover. Without a parent it is null and the sheet gets a window of its own.
    QWidget *owner = parentWidget() ? parentWidget()->window() : nullptr;
    // The menu closes first: closing a popup hands the keyboard back to the
    // window, and the screen a row opens must get it after that.
    closeMenu();
    switch (m_menuOptionsArray.at(row).value(QStringLiteral("Tag")).toInt()) {
    case CommandAbout:
        openScene(HeaderScenes::kAboutUs, nullptr, 0);
        break;
    case CommandPrivacyPolicy:
        // The privacy policy and the account share one scene and differ only in this number, 6
        // here and 5 for the account.
        openScene(HeaderScenes::kOnlineFeatures, "featureType", 6);
        break;
    case CommandChangeLanguage:
        LanguageChooser::open(owner);
        break;
    case CommandHelp:
        openScene(HeaderScenes::kInlineWeb, "launchWindowType", 1);
        break;
    case CommandAccount:
        openScene(HeaderScenes::kOnlineFeatures, "featureType", 5);
        break;
    case CommandLogout:
        DodiziManager::singletonInstance()->logOutUser();
        break;
    default:
        break;
    }
}

void MenuOptionsViewController::keyPressEvent(QKeyEvent *event)
{
    // Escape ends here and does not reach the base class; other keys are passed on to it.
    if (event->key() == Qt::Key_Escape) {
        closeMenu();
        return;
    }
    ViewController::keyPressEvent(event);
}

void MenuOptionsViewController::closeMenu()
{
    // A popover: closing it deletes it; it was never on the presentation stack.
    close();
}
