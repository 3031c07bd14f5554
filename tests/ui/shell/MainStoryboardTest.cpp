// The main storyboard as the areas fill it: every scene and segue the
// application performs is there once the widget areas have installed theirs,
// and a scene added later joins the storyboard loaded already.
#include "ui/shell/MainStoryboard.h"
#include "app/AppScenes.h"
#include "core/app/SplashLaunch.h"
#include "core/bookshelf/BookshelfManager.h"
#include "core/services/UserLogin.h"
#include "support/TestSupport.h"
#include "ui/header/HeaderScenes.h"
#include "ui/launch/LaunchScenes.h"
#include "ui/shell/AppDelegate.h"
#include "ui/shell/StoryboardSegue.h"
#include "ui/shell/ViewController.h"
#include "ui/shell/WidgetUiServices.h"
#include "ui/signin/LoginViewController.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// Scenes are registered once for the whole suite, while each test gets its own delegate with a
// storyboard loaded afresh from those registrations.
class MainStoryboardScenes : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        UiServices::installWidgetImplementations();
        AppScenes::install();
    }
    void SetUp() override
    {
        // State left by an earlier test goes first, so that the new delegate starts from a clean
        // slate.
        TestSupport::resetAppState();
        delegate = std::make_unique<AppDelegate>();
        delegate->setMainStoryboard(MainStoryboard::load());
    }
    // The reference is good only as long as the delegate keeps this storyboard.
    Storyboard &storyboard() { return *delegate->mainStoryboard(); }

    std::unique_ptr<AppDelegate> delegate;
};

} // namespace

TEST_F(MainStoryboardScenes, EveryAreaSceneIsMadeUnderItsIdentifier)
{
    // A scene that an area registers and the application relies on belongs in this list; the loop
    // checks just the names given here.
    for (const char *scene :
         {MainStoryboard::kSplashScene, MainStoryboard::kLibraryScene, MainStoryboard::kFolderScene,
          MainStoryboard::kLoginScene, MainStoryboard::kForgotPasswordScene, MainStoryboard::kProductDetailScene,
          MainStoryboard::kFilterScene, LaunchScenes::kPSSScene, HeaderScenes::kMenuOptions, HeaderScenes::kAboutUs,
          HeaderScenes::kNotifications}) {
        // The caller owns the controller it gets, so each one is destroyed before the next is
        // made.
        std::unique_ptr<ViewController> made(
            storyboard().instantiateControllerWithIdentifier(QString::fromLatin1(scene)));
        // Fatal, because the next line follows the pointer; the scene name in the message tells
        // which one is missing.
        ASSERT_NE(made, nullptr) << scene;
        EXPECT_EQ(made->storyboardIdentifier(), QString::fromLatin1(scene));
    }
}

TEST_F(MainStoryboardScenes, EverySegueReachesItsDestination)
{
    // Pairs a segue with the scene its destination must carry as identifier.
    struct Row
    {
        const char *segue;
        const char *destination; // none for a segue that presents nothing
    };
    // Two segues may share a destination: the splash and the login screen both lead to the
    // library.
    const Row rows[] = {
        {SplashLaunch::kSplashToLibrarySegue, MainStoryboard::kLibraryScene},
        {SplashLaunch::kSplashToLoginSegue, MainStoryboard::kLoginScene},
        {kLoginToLibrarySegue, MainStoryboard::kLibraryScene},
        {LoginViewController::kLoginToForgotPasswordSegue, MainStoryboard::kForgotPasswordScene},
        {LoginViewController::kLoginViewToExternalLoginSegue, nullptr},
        {MainStoryboard::kLibraryToFolderSegue, MainStoryboard::kFolderScene},
        {LaunchScenes::kLibraryToPSSSegue, LaunchScenes::kPSSScene},
    };
    // One source serves all rows, since the segues are only made and never performed.
    ViewController source;
    for (const Row &row : rows) {
        std::unique_ptr<StoryboardSegue> segue(
            storyboard().segueWithIdentifier(QString::fromLatin1(row.segue), &source));
        ASSERT_NE(segue, nullptr) << row.segue;
        // As nothing performs the segue, no one else takes the destination over and the test has
        // to delete it.
        std::unique_ptr<ViewController> destination(segue->destinationController());
        // A segue without a destination must still exist, which the assertion above has checked;
        // only its controller is null, so the identifier check is skipped.
        if (!row.destination) {
            EXPECT_EQ(destination, nullptr) << row.segue;
            continue;
        }
        ASSERT_NE(destination, nullptr) << row.segue;
        EXPECT_EQ(destination->storyboardIdentifier(), QString::fromLatin1(row.destination)) << row.segue;
    }
}

TEST_F(MainStoryboardScenes, ALaterSceneAndSegueJoinTheLoadedStoryboard)
{
    // Static storage keeps both names alive after the test, whether or not the registry holds on
    // to the pointers.
    static constexpr char kLateScene[] = "LateTestScene";
    static constexpr char kLateSegue[] = "ToLateTestScene";
    // By now SetUp has already loaded the delegate's storyboard, so this registration comes late
    // for it.
    MainStoryboard::registerScene(kLateScene, [] { return new ViewController; });
    MainStoryboard::registerSegue(kLateSegue, kLateScene, Storyboard::SegueKind::Plain);
    const std::unique_ptr<Storyboard> loadedLater = MainStoryboard::load();
    ViewController source;
    // The first board was loaded before the registration and the second after it; both must know
    // the new segue.
    for (Storyboard *board : {delegate->mainStoryboard(), loadedLater.get()}) {
        std::unique_ptr<StoryboardSegue> segue(board->segueWithIdentifier(QString::fromLatin1(kLateSegue), &source));
        ASSERT_NE(segue, nullptr);
        std::unique_ptr<ViewController> destination(segue->destinationController());
        ASSERT_NE(destination, nullptr);
        // The factory returns a bare ViewController that knows nothing of this name, so the
        // identifier must have been set by the storyboard.
        EXPECT_EQ(destination->storyboardIdentifier(), QString::fromLatin1(kLateScene));
    }
}
