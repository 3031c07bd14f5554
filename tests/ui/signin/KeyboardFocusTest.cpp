// Where the keyboard is as a user works through the application with the
// keyboard alone, against the demo server: after a refused password, after the
// sign-in, after a download started with Space, and when Escape closes the
// screen on top. Keys go where a user's keys go: to the widget with the focus.
#include "DemoTenant.h"
#include "core/app/DodiziManager.h"
#include "core/bookshelf/BookshelfManager.h"
#include "core/ui/PresentationStack.h"
#include "core/ui/UtilityLoaders.h"
#include "support/TestText.h"
#include "ui/bookshelf/BrowseFilesViewController.h"
#include "ui/bookshelf/LibraryDemoFixture.h"
#include "ui/bookshelf/LibraryGridView.h"
#include "ui/common/ViewDecoration.h"
#include "ui/header/AboutUsViewController.h"
#include "ui/header/CustomHeaderButton.h"
#include "ui/header/CustomHeaderProfileBox.h"
#include "ui/header/HeaderItems.h"
#include "ui/header/HeaderView.h"
#include "ui/header/MenuOptionsViewController.h"
#include "ui/portal/InlineWebVC.h"
#include "ui/portal/OnlineFeaturesWebVC.h"
#include "ui/portal/WebUiServices.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>

#include <functional>

using namespace SignInTesting;

namespace {

// Alerts recorded with their handlers, never shown; a user's OK answers them.
class KeyboardAlerts : public AlertPlatform
{
public:
    void beginAlertSheet(const AlertRequest &request) override { requests.append(request); }
    void answerAll()
    {
        const QList<AlertRequest> open = std::exchange(requests, {});
        for (const AlertRequest &alert : open) {
            if (alert.handler)
                alert.handler(1000);
        }
    }
    QList<AlertRequest> requests;
};

class KeyboardFocus : public LibraryDemoFixture<KeyboardAlerts>
{
protected:
    static void SetUpTestSuite()
    {
        LibraryDemoFixture::SetUpTestSuite();
        UiServices::installWebImplementations();
    }
    void SetUp() override { prepare(24, "pupil"); }

    // A key pressed by the user: it reaches the widget with the focus, if any.
    static QWidget *press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QWidget *focused = QApplication::focusWidget();
        if (focused)
            pressKey(focused, key, QString(), modifiers);
        return focused;
    }

    // Signs in through the form with this password; the library once it is
    // on top with its shelf, none when the password was refused.
    LibraryViewController *submit(const char *password)
    {
        TestSupport::installPathConfig(demo->hostAndPort(), s("dodizi-demo"));
        if (!screen) {
            screen = std::make_unique<SignInWindow>();
            MainStoryboard::installLoader(*screen->delegate);
            QString error;
            EXPECT_TRUE(screen->delegate->applicationWillFinishLaunching(&error)) << error.toStdString();
            watchSignInChains();
            screen->open();
        }
        const int chainsBefore = chainEnds->load();
        LoginViewController *login = screen->login;
        login->textfieldUsername()->setFocus();
        login->textfieldUsername()->clear();
        typeInto(login->textfieldUsername(), s("pupil"));
        login->textfieldPassword()->setFocus();
        typeInto(login->textfieldPassword(), QString::fromUtf8(password));
        press(Qt::Key_Return);
        if (!TestSupport::runMainUntil(
                [&] {
                    return topScreenName() == QLatin1String("LibraryViewController") ||
                           (!alerts.requests.isEmpty() && login->textfieldPassword()->isEnabled());
                },
                60000))
            return nullptr;
        if (topScreenName() != QLatin1String("LibraryViewController"))
            return nullptr;
        return settledLibrary(chainsBefore, [](const QStringList &shelf) { return shelf.size() > 3; });
    }

    static bool libraryOnTop(LibraryViewController *library)
    {
        return TestSupport::runMainUntil([library] { return PresentationStack::shared().top() == library; }, 10000);
    }

    // Picks a row of the account menu, opened by a click on the user's name.
    void chooseFromAccountMenu(LibraryViewController *library, int row)
    {
        library->headerView()->headerProfileBox()->btnUsername()->click();
        auto *menu = qobject_cast<MenuOptionsViewController *>(QApplication::activePopupWidget());
        ASSERT_NE(menu, nullptr);
        menu->tableViewSelectionDidChange(row);
        TestSupport::processMainQueue();
        // The offscreen platform leaves the window inactive once the popup has
        // gone; a desktop gives the activation back, as this does.
        QApplication::setActiveWindow(screen->window.get());
    }

    // The screen the user opened, closed with Escape; the keyboard back in the library.
    QWidget *escapeBackTo(LibraryViewController *library, QWidget *focusBefore, const char *screenName)
    {
        if (!TestSupport::runMainUntil([&] { return topScreenName() == QLatin1String(screenName); }, 10000)) {
            ADD_FAILURE() << "not opened: " << screenName << ", on top: " << topScreenName().toStdString();
            return nullptr;
        }
        TestSupport::processMainQueue();
        EXPECT_NE(press(Qt::Key_Escape), nullptr) << "no widget has the keyboard";
        EXPECT_TRUE(libraryOnTop(library)) << "still on top: " << topScreenName().toStdString();
        return focusBefore;
    }
};

} // namespace

TEST_F(KeyboardFocus, TheKeyboardStaysWhereTheUserWorks)
{
    LibraryViewController *library = nullptr;
    auto grid = [&] { return library->libraryCollectionView(); };
    auto rowOf = [&](const char *id) { return library->gridModel()->rowOfProduct(s(id)); };
    // Each case is the user's next steps from where the previous one left
    // them; it answers the widget that must have the keyboard afterwards.
    const struct
    {
        const char *name;
        std::function<QWidget *()> steps;
    } cases[] = {
        {"a refused password: back in the password field",
         [&]() -> QWidget * {
             EXPECT_EQ(submit("not-the-password"), nullptr);
             EXPECT_FALSE(alerts.requests.isEmpty());
             alerts.answerAll();
             return screen->login->textfieldPassword();
         }},
        {"signed in: the search field",
         [&]() -> QWidget * {
             library = submit("demo123");
             return library ? library->searchFieldLibraryProducts() : nullptr;
         }},
        {"a download started with Space and finished: still the tile",
         [&]() -> QWidget * {
             press(Qt::Key_Escape); // from the search field to the tiles
             EXPECT_EQ(QApplication::focusWidget(), grid());
             const int row = rowOf("101");
             grid()->setCurrentIndex(grid()->model()->index(row, 0));
             press(Qt::Key_Space);
             const bool ready = TestSupport::runMainUntil(
                 [&] {
                     const auto record =
                         BookshelfManager::singletonInstance()->bookShelfProductsData().get().value(s("101"));
                     return record.value(s("isProductExtracted")).toString() == s("true");
                 },
                 30000);
             EXPECT_TRUE(ready);
             ShelfPopulation::waitForWorker();
             TestSupport::processMainQueue();
             EXPECT_EQ(grid()->currentIndex().row(), rowOf("101"));
             // The arrows still move through the tiles.
             press(Qt::Key_Right);
             EXPECT_EQ(grid()->currentIndex().row(), rowOf("101") + 1);
             press(Qt::Key_Left);
             return grid();
         }},
        {"Escape closes the detail stand-in",
         [&]() -> QWidget * {
             library->pressTilePart(rowOf("101"), LibraryTileDelegate::Part::InfoButton);
             return escapeBackTo(library, grid(), "ProductDetailViewController");
         }},
        {"Escape closes the folder screen without a click in it",
         [&]() -> QWidget * {
             library->openFolder(s("101"));
             return escapeBackTo(library, grid(), "BrowseFilesViewController");
         }},
        {"Escape closes About, opened from the account menu",
         [&]() -> QWidget * {
             chooseFromAccountMenu(library, 0);
             return escapeBackTo(library, library->searchFieldLibraryProducts(), "AboutUsViewController");
         }},
        {"Escape closes the privacy policy page, opened from the account menu",
         [&]() -> QWidget * {
             chooseFromAccountMenu(library, 1);
             return escapeBackTo(library, library->searchFieldLibraryProducts(), "OnlineFeaturesViewController");
         }},
        {"Escape closes the Homework portal page, opened from the top bar",
         [&]() -> QWidget * {
             grid()->setFocus();
             QWidget *homework = Utility::viewWithAccessibilityIndex(HeaderItems::TagHomework, library->headerView());
             auto *item = qobject_cast<CustomHeaderButton *>(homework);
             EXPECT_NE(item, nullptr);
             if (item)
                 item->btnHeaderButtonAction()->click();
             return escapeBackTo(library, library->searchFieldLibraryProducts(), "OnlineFeaturesViewController");
         }},
        {"signed out: the sign-in form as at first, ready for the next pupil",
         [&]() -> QWidget * {
             DodiziManager::singletonInstance()->logOutUser();
             LoginViewController *login = screen->login;
             EXPECT_TRUE(TestSupport::runMainUntil([&] { return PresentationStack::shared().top() == login; }));
             TestSupport::processMainQueue();
             for (QLineEdit *field : {login->textfieldUsername(), login->textfieldPassword()}) {
                 EXPECT_TRUE(field->isEnabled()) << field->objectName().toStdString();
                 EXPECT_TRUE(field->text().isEmpty()) << field->objectName().toStdString();
             }
             EXPECT_TRUE(Utility::allHSLoadersForView(screen->window->centralWidget()).isEmpty());
             // The next pupil types straight in.
             if (QWidget *focused = QApplication::focusWidget())
                 typeInto(focused, s("teacher"));
             EXPECT_EQ(login->textfieldUsername()->text(), s("teacher"));
             return login->textfieldUsername();
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QWidget *expected = c.steps();
        ASSERT_NE(expected, nullptr);
        TestSupport::processMainQueue();
        QWidget *focused = QApplication::focusWidget();
        EXPECT_EQ(focused, expected) << "the keyboard is on "
                                     << (focused ? focused->objectName().toStdString() : std::string("nothing"));
    }
}

// With the search switched off by the tenant, the sign-in ends on the first tile.
TEST_F(KeyboardFocus, WithoutSearchTheSignInEndsOnTheFirstTile)
{
    DemoTenant::setFeatureVisibility(demo.server(), s("SearchVisibilty"), false);
    LibraryViewController *library = submit("demo123");
    ASSERT_NE(library, nullptr);
    ASSERT_TRUE(library->searchFieldLibraryProducts()->isHidden() ||
                !library->searchFieldLibraryProducts()->isVisibleTo(library));
    EXPECT_EQ(QApplication::focusWidget(), library->libraryCollectionView());
    // The keyboard lands on the first tile of the shelf as first shown; when
    // the catalogue merge fills the shelf in later, it stays on that product.
    const int current = library->libraryCollectionView()->currentIndex().row();
    ASSERT_GE(current, 0);
    press(Qt::Key_Right);
    EXPECT_EQ(library->libraryCollectionView()->currentIndex().row(), current + 1);
}
