// A loader started on the main content view right after a real sign-in
// against the demo server: the library is presented over the sign-in screen,
// which stays the window's content, and the loader on it covers everything
// with nothing of the sign-in form showing through.
#include "LaunchDemoFixture.h"
#include "core/ui/UiServices.h"
#include "core/ui/UtilityLoaders.h"
#include "ui/common/HSProgressView.h"

#include <QMainWindow>

namespace {

class LoaderAfterSignIn : public LaunchDemoFixture<AnsweredAlerts>
{
};

TEST_F(LoaderAfterSignIn, CoversTheLibraryWithNothingOfTheSignInFormShowing)
{
    prepare(6, "pupil");
    LibraryViewController *library = signIn(
        "pupil", [](const QStringList &shelf) { return !shelf.isEmpty(); },
        [](QWidget &window) { window.resize(1100, 720); });
    ASSERT_NE(library, nullptr);
    auto *host = qobject_cast<QWidget *>(UiServices::screens()->mainContentView());
    ASSERT_NE(host, nullptr);
    ASSERT_TRUE(host->isAncestorOf(library));

    // Started at once, as the package checks do after the sign-in.
    Utility::startHSLoaderInView(host, QStringLiteral("Downloading"), QStringLiteral("47"));
    HSProgressView *loader = nullptr;
    ASSERT_TRUE(TestSupport::runMainUntil([&] {
        loader = host->findChild<HSProgressView *>();
        return loader && loader->isVisible();
    }));
    EXPECT_EQ(loader->geometry(), host->rect());

    // On top: the centre of the window belongs to the loader.
    const QPoint centre = host->rect().center();
    QWidget *atCentre = host->childAt(centre);
    EXPECT_TRUE(atCentre == loader || loader->isAncestorOf(atCentre))
        << (atCentre ? atCentre->metaObject()->className() : "nothing");

    // What the window shows is the same with the sign-in screen's own widgets
    // (logo, form, powered-by line) hidden: none of them shows through. The
    // library shows through the loader's shade, so the two pictures are taken
    // of a still window: the loader's animation paused, the tile pictures in.
    loader->stopAnimating();
    TilePictureCache::shared().waitForDecodes();
    ShelfPopulation::waitForWorker();
    TestSupport::processMainQueue();
    const QImage shown = screen->window->grab().toImage();
    QList<QWidget *> signInWidgets;
    for (QWidget *child : host->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
        if (child->isVisible() && child != loader && !qobject_cast<ViewController *>(child))
            signInWidgets << child;
    }
    ASSERT_FALSE(signInWidgets.isEmpty());
    for (QWidget *widget : signInWidgets)
        widget->hide();
    const QImage withoutSignIn = screen->window->grab().toImage();
    for (QWidget *widget : signInWidgets)
        widget->show();
    EXPECT_TRUE(shown == withoutSignIn);

    Utility::stopHSLoaderInView(host);
    ASSERT_TRUE(TestSupport::runMainUntil([host] { return host->findChildren<HSProgressView *>().isEmpty(); }));
}

} // namespace
