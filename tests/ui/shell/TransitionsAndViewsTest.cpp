#include "ShellFixture.h"

#include "ui/common/Autoresizing.h"
#include "ui/common/ViewDecoration.h"
#include "ui/shell/GRPushAnimator.h"
#include "ui/shell/MyCustomAnimator.h"

#include <QGraphicsEffect>
#include <QPointer>
#include <QThread>
#include <QVariantAnimation>

namespace {

using TransitionTest = ShellFixture;

TEST_F(TransitionTest, CrossFadeCoversTheBaseAndFollowsIt)
{
    QPointer<TestScreen> screen = present(new TestScreen(QStringLiteral("detail")), root, new MyCustomAnimator);
    EXPECT_EQ(screen->parentWidget(), root);
    EXPECT_EQ(screen->geometry(), root->rect());
    EXPECT_EQ(Autoresizing::mask(screen), 63);
    ASSERT_TRUE(TestSupport::runMainUntil([&] { return screen->graphicsEffect() == nullptr; }));
    EXPECT_EQ(screen->geometry(), root->rect());
    window->resize(900, 650);
    ASSERT_TRUE(TestSupport::runMainUntil([&] { return root->size() == QSize(900, 650); }));
    EXPECT_EQ(screen->geometry(), root->rect());

    Utility::dismissViewController(screen);
    EXPECT_NE(screen->graphicsEffect(), nullptr); // still in place while it fades out
    ASSERT_TRUE(TestSupport::runMainUntil([&] { return screen.isNull(); }));
}

// The fade-in keeps its 0.3 s from the presentation: a first tick that
// comes late (the new screen's show, a web view's first picture) finds the
// fade that far along; a loader laid over the screen below ends it at once.
TEST_F(TransitionTest, CrossFadeKeepsItsCourseFromThePresentation)
{
    present(new TestScreen(QStringLiteral("detail")), root, new MyCustomAnimator);
    QPointer<PresentationFade> fade =
        root->findChild<PresentationFade *>(QLatin1String(PresentationAnimator::PresentationAnimationName));
    ASSERT_TRUE(fade);
    std::vector<double> opacities;
    QObject::connect(fade, &PresentationFade::opacityChanged, [&](double opacity) { opacities.push_back(opacity); });
    QThread::msleep(150); // the main thread busy before the first tick
    ASSERT_TRUE(TestSupport::runMainUntil([&] { return !opacities.empty(); }));
    EXPECT_LE(opacities.front(), 0.5); // half the course gone: the presenting screen at most half there
    ASSERT_TRUE(TestSupport::runMainUntil([&] { return fade.isNull(); }));
    EXPECT_EQ(opacities.back(), 0.0);

    auto *second = new TestScreen(QStringLiteral("second"));
    present(second, root, new MyCustomAnimator);
    fade = root->findChild<PresentationFade *>(QLatin1String(PresentationAnimator::PresentationAnimationName));
    ASSERT_TRUE(fade);
    bool finished = false;
    QObject::connect(fade, &QAbstractAnimation::finished, [&] { finished = true; });
    ViewController::finishPresentationsIn(root);
    EXPECT_TRUE(finished);
}

// However a screen comes up (plainly, faded, pushed, or as the window's
// content), its appearing hook runs once, when it is first shown, before a
// screen closing above it announces its return.
TEST_F(TransitionTest, EveryScreenAppearsOnceWhenFirstShown)
{
    EXPECT_EQ(root->appearCount, 1) << "the window's content";
    const struct
    {
        const char *name;
        std::function<PresentationAnimator *()> animator;
    } ways[] = {
        {"plain", [] { return nullptr; }},
        {"cross-fade", [] { return new MyCustomAnimator; }},
        {"push", [] { return new GRPushAnimator; }},
    };
    for (const auto &way : ways) {
        TestScreen *screen = present(new TestScreen(QString::fromLatin1(way.name)), root, way.animator());
        EXPECT_EQ(screen->appearCount, 1) << way.name;
        TestScreen *above = present(new TestScreen(QStringLiteral("above")), screen);
        EXPECT_EQ(screen->appearCount, 1) << way.name << ": covered, not appearing";
        ASSERT_TRUE(Utility::dismissTopmostViewController());
        EXPECT_EQ(screen->appearCount, 2) << way.name << ": back on top";
        EXPECT_EQ(above->appearCount, 1);
        ASSERT_TRUE(Utility::dismissTopmostViewController());
    }

    // Shown before its view was loaded (as a window's new content is): it
    // appears once its view is there.
    auto *late = new TestScreen(QStringLiteral("late"));
    late->setParent(root);
    late->show();
    EXPECT_EQ(late->appearCount, 0);
    late->loadViewIfNeeded();
    EXPECT_EQ(late->appearCount, 1);
}

TEST_F(TransitionTest, PushSlidesInFromTheRightAndBackOut)
{
    const QRect base = root->rect();
    auto *pushed = new TestScreen(QStringLiteral("pushed"));
    QRect hiddenAt;
    pushed->onHidden = [&hiddenAt](const QRect &geometry) { hiddenAt = geometry; };
    QPointer<TestScreen> screen = present(pushed, root, new GRPushAnimator);
    EXPECT_EQ(screen->geometry(), QRect(base.width(), 0, base.width(), base.height()));
    EXPECT_EQ(Autoresizing::mask(screen), 18);
    ASSERT_TRUE(TestSupport::runMainUntil([&] { return screen->geometry() == base; }));
    Utility::dismissViewController(screen);
    ASSERT_TRUE(TestSupport::runMainUntil([&] { return screen.isNull(); }));
    EXPECT_EQ(hiddenAt, QRect(base.width(), 0, base.width(), base.height()));
}

TEST(ViewHelpersTest, DecorationsAndLookups)
{
    QWidget view;
    view.resize(40, 20);
    Utility::makeViewBoundsCircular(&view);
    EXPECT_DOUBLE_EQ(view.property("cornerRadius").toDouble(), 10.0);

    QWidget bar;
    bar.resize(200, 30);
    bar.show();
    Utility::addBottomBorderOnView(&bar, Qt::gray);
    Utility::addBottomBorderOnView(&bar, Qt::gray);
    Utility::addTopBorderOnView(&bar, Qt::gray);
    const QList<QWidget *> lines = bar.findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly);
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines[0]->geometry(), QRect(0, 28, 200, 1));
    // The top border at the platform's y = 0: the bottom edge of the box.
    EXPECT_EQ(lines[2]->geometry(), QRect(0, 29, 200, 1));
    bar.resize(300, 60);
    EXPECT_EQ(lines[0]->geometry(), QRect(0, 28, 300, 1)); // width only
    EXPECT_EQ(lines[2]->geometry(), QRect(0, 59, 300, 1)); // still on the bottom edge

    auto *screen = new TestScreen(QStringLiteral("s"));
    auto *deep = new QWidget(new QWidget(screen));
    EXPECT_EQ(Utility::parentViewForSubview<TestScreen>(deep), screen);
    EXPECT_EQ(Utility::parentViewForSubview<LoginScreen>(deep), nullptr);  // stops at the top
    EXPECT_EQ(Utility::parentViewForSubview<TestScreen>(screen), nullptr); // never the view itself
    screen->button->setProperty("accessibilityIndex", 3);
    screen->offOnPurpose->setProperty("accessibilityIndex", 3);
    EXPECT_EQ(Utility::viewWithAccessibilityIndex(3, screen), screen->button);
    EXPECT_EQ(Utility::viewWithAccessibilityIndex(4, screen), nullptr);
    delete screen;
}

TEST(ViewHelpersTest, SpinRunsOnceOrForeverAndIsReplaced)
{
    QWidget view;
    view.resize(24, 24);
    Utility::runSpinAnimationOnView(&view, 0.05, 1, 0);
    Utility::runSpinAnimationOnView(&view, 0.05, 1, 0);
    EXPECT_EQ(view.graphicsEffect()->findChildren<QVariantAnimation *>().size(), 1);
    QVariantAnimation *once = view.graphicsEffect()->findChild<QVariantAnimation *>();
    ASSERT_TRUE(TestSupport::runMainUntil([&] { return once->state() == QAbstractAnimation::Stopped; }));
    EXPECT_NEAR(Utility::spinRotationOfView(&view), 18.0, 0.01); // 0.05 s of one turn a second, clockwise

    Utility::runSpinAnimationOnView(&view, 5, 1, 1);
    QVariantAnimation *forever = view.graphicsEffect()->findChild<QVariantAnimation *>();
    EXPECT_EQ(forever->loopCount(), -1);
    Utility::removeAnimationOnView(&view);
    EXPECT_TRUE(view.graphicsEffect()->findChildren<QVariantAnimation *>().isEmpty());
}

} // namespace
