/*
 * Checks how presenting, dismissing and looking up screens change the recorded stack, and which
 * screens keep usable buttons afterwards. Each row of a table builds screens over the root, acts
 * on them and names the expected stack, switched-off screens and order of hiding; one runner
 * compares all of it once the main queue has drained. Screens enter the stack by presenting
 * themselves when they load, so one that is merely constructed is not in it. Two further tests
 * cover the search by class and the switching of controls in a widget tree.
 */
#include "ShellFixture.h"

#include "ui/common/ViewDecoration.h"

#include <functional>

namespace {

// One scenario and its expected outcome. The stack is listed from the root upwards, and an action
// whose operation returns nothing answers true.
struct StackCase
{
    const char *name;
    // Builds screens over the root and acts; returns the operation's answer.
    std::function<bool(ShellFixture &, QHash<QString, TestScreen *> &)> act;
    QStringList stack;
    QStringList controlsOff; // screens whose plain button is off afterwards
    QStringList hidden;      // screens taken away, in order
    bool answer;
};

class PresentationStackTest : public ShellFixture
{
public:
    // Creates a screen, files it under its name and presents it from the given one. It returns the
    // screen so that calls can be nested: in make(B, make(A, root)) the inner call runs first and
    // A ends up below B.
    TestScreen *make(const QString &name, ViewController *from, QHash<QString, TestScreen *> &screens,
                     bool login = false)
    {
        TestScreen *screen = login ? new LoginScreen(name, &hiddenLog) : new TestScreen(name, &hiddenLog);
        screens.insert(name, screen);
        return present(screen, from);
    }
    void runCase(const StackCase &c)
    {
        QHash<QString, TestScreen *> screens;
        // The root is filed as well, so its buttons are checked like those of the other screens.
        screens.insert(QStringLiteral("root"), root);
        const bool answer = c.act(*this, screens);
        TestSupport::processMainQueue();
        EXPECT_EQ(answer, c.answer);
        EXPECT_EQ(stackNames(), c.stack);
        EXPECT_EQ(hiddenLog, c.hidden);
        for (auto it = screens.cbegin(); it != screens.cend(); ++it) {
            // The map still holds pointers to dismissed screens, which may have been deleted by
            // now, so only screens expected in the stack are followed.
            if (!c.stack.contains(it.key()))
                continue;
            EXPECT_EQ(!it.value()->button->isEnabled(), c.controlsOff.contains(it.key())) << qPrintable(it.key());
            EXPECT_EQ(!it.value()->nestedButton->isEnabled(), c.controlsOff.contains(it.key())) << qPrintable(it.key());
            // Switched off on purpose: stays off whatever the stack does.
            EXPECT_FALSE(it.value()->offOnPurpose->isEnabled()) << qPrintable(it.key());
        }
    }
};

TEST_F(PresentationStackTest, Cases)
{
    using S = QHash<QString, TestScreen *>;
    using P = PresentationStackTest;
    const QString A = QStringLiteral("A"), B = QStringLiteral("B"), C = QStringLiteral("C"), R = QStringLiteral("root"),
                  L = QStringLiteral("login");
    const StackCase cases[] = {
        {"push twice; the second push of B changes nothing",
         [&](ShellFixture &f, S &s) {
             auto &t = static_cast<P &>(f);
             // With B on top only A, right below it, has its buttons off; the root further down
             // has its own on.
             TestScreen *a = t.make(A, f.root, s);
             t.make(B, a, s);
             Utility::presentViewController(s[B]);
             return true;
         },
         {R, A, B},
         {A},
         {},
         true},
        {"pop a middle screen",
         [&](ShellFixture &f, S &s) {
             auto &t = static_cast<P &>(f);
             // Taking A out from under B leaves B in place, hides A alone and leaves the root's
             // buttons on.
             t.make(B, t.make(A, f.root, s), s);
             Utility::dismissViewController(s[A]);
             return true;
         },
         {R, B},
         {},
         {A},
         true},
        {"pop a screen that is not recorded",
         [&](ShellFixture &f, S &s) {
             auto &t = static_cast<P &>(f);
             t.make(A, f.root, s);
             // Never presented, so never recorded; the root as parent takes care of deleting it.
             // Dismissing it must leave A on the stack and hide nothing.
             auto *stranger = new TestScreen(QStringLiteral("stranger"), &t.hiddenLog);
             stranger->setParent(f.root);
             Utility::dismissViewController(stranger);
             return true;
         },
         {R, A},
         {},
         {},
         true},
        {"dismiss the topmost of the root alone",
         [&](ShellFixture &, S &) { return Utility::dismissTopmostViewController(); },
         {R},
         {},
         {},
         false},
        {"dismiss down to a class",
         [&](ShellFixture &f, S &s) {
             auto &t = static_cast<P &>(f);
             // Builds login, A, B from the bottom up. Going down to login takes B away before A,
             // which is the order in the hidden list.
             t.make(B, t.make(A, t.make(L, f.root, s, true), s), s);
             const int appeared = s[L]->appearCount;
             const bool found = Utility::dismissToViewControllerOfClassType(QStringLiteral("LoginScreen"));
             // Two screens go, but the one uncovered appears just once, not once for each screen
             // removed.
             EXPECT_EQ(s[L]->appearCount, appeared + 1);
             return found;
         },
         {R, L},
         {},
         {B, A},
         true},
        {"dismiss down to a class that is not recorded, or to no class",
         [&](ShellFixture &f, S &s) {
             auto &t = static_cast<P &>(f);
             t.make(B, t.make(A, f.root, s), s);
             // A known class without a screen on the stack, an unknown name and a null name. Each
             // call runs only if the one before answered false, and none may remove a screen.
             return Utility::dismissToViewControllerOfClassType(QStringLiteral("LoginScreen")) ||
                    Utility::dismissToViewControllerOfClassType(QStringLiteral("NoSuchClass")) ||
                    Utility::dismissToViewControllerOfClassType(QString());
         },
         {R, A, B},
         {A},
         {},
         false},
        {"dismiss down to the root",
         [&](ShellFixture &f, S &s) {
             auto &t = static_cast<P &>(f);
             t.make(C, t.make(B, t.make(A, f.root, s), s), s);
             // Counted from here because the root may have appeared before; three screens leave
             // and it must appear once more.
             const int appeared = f.root->appearCount;
             Utility::dismissToRootViewController();
             EXPECT_EQ(f.root->appearCount, appeared + 1);
             return true;
         },
         {R},
         {},
         {C, B, A},
         true},
    };
    for (const StackCase &c : cases) {
        SCOPED_TRACE(c.name);
        // The framework ran SetUp once before this body, so each case starts by taking that state
        // down and building it anew. The last SetUp is matched by the framework's own TearDown.
        // The root is a new object each time, which is why the cases read it from the fixture when
        // they run.
        TearDown();
        SetUp();
        runCase(c);
    }
}

TEST_F(PresentationStackTest, FindTakesTheLowestScreenOfTheClassOrASubclass)
{
    auto *login = new LoginScreen(QStringLiteral("login1"));
    present(login, root);
    auto *login2 = new LoginScreen(QStringLiteral("login2"));
    present(login2, login);
    // The search starts at the bottom: login lies below login2, and the root is already a
    // TestScreen, so it comes before both login screens.
    EXPECT_EQ(Utility::getViewControllerInNavigationControllerWithClassType<LoginScreen>(), login);
    EXPECT_EQ(Utility::getViewControllerInNavigationControllerWithClassType<TestScreen>(), root);
    // The main window exists but is not a screen on the stack, so its class finds nothing.
    EXPECT_EQ(Utility::getViewControllerInNavigationControllerWithClassType(QMainWindow::staticMetaObject), nullptr);
}

TEST_F(PresentationStackTest, SwitchingControlsWalksPlainViewsOnly)
{
    QWidget view;
    // The two plain widgets in between must be walked through to reach this button.
    auto *nested = new QPushButton(new QWidget(new QWidget(&view)));
    auto *control = new QPushButton(&view);
    auto *insideControl = new QPushButton(control);
    ViewCustom::setEnabled(&view, false);
    EXPECT_FALSE(nested->isEnabled());
    EXPECT_FALSE(control->isEnabled());
    // Not visited: it is off only through its parent control.
    EXPECT_FALSE(insideControl->testAttribute(Qt::WA_ForceDisabled));
    ViewCustom::setEnabled(&view, true);
    EXPECT_TRUE(nested->isEnabled());
    // It was never disabled in its own right, so enabling its parent control is enough to bring it
    // back.
    EXPECT_TRUE(insideControl->isEnabled());
}

} // namespace
