/*
 * Checks over a shell window when an alert appears, what it shows and which response code its
 * buttons and keys give, then how the circular indicator words its percentage and paints its arc.
 * The alert tests share a fixture that runs the main queue until the alert is up and finds buttons
 * by their text. Responses are gathered in a vector in order of arrival, so a missing, extra or
 * wrong answer shows in a single comparison. The indicator tests use no fixture and look at texts,
 * angles and grabbed pixels.
 */
#include "ShellFixture.h"

#include "core/ui/KLAlert.h"
#include "support/FakeClock.h"
#include "ui/common/MLCircularIndicator.h"
#include "ui/shell/TypingBurst.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>

#include <chrono>

namespace {

class AlertTest : public ShellFixture
{
protected:
    // Runs the main queue until a box of that object name is visible under the window. When the
    // wait ends without one, the last lookup is returned, which is null if no such box exists, so
    // callers assert on it first.
    QMessageBox *waitForAlert()
    {
        QMessageBox *box = nullptr;
        TestSupport::runMainUntil([&] {
            box = window->findChild<QMessageBox *>(QStringLiteral("KLAlert"));
            return box && box->isVisible();
        });
        return box;
    }
    static QPushButton *button(QMessageBox *box, const QString &text)
    {
        // Matches the whole text exactly; null when no button carries it.
        for (QAbstractButton *b : box->buttons()) {
            if (b->text() == text)
                return qobject_cast<QPushButton *>(b);
        }
        return nullptr;
    }
};

TEST_F(AlertTest, ButtonsAnswer1000And1001AndTheMessageIsShownAsItIs)
{
    // The percent sequences would change if the message were used as a format string, and the tags
    // would vanish if it were taken for rich text.
    const QString message = QStringLiteral("Archived 100% of %@ and %d <b>books</b>");
    std::vector<int> answers;
    KLAlert::displayAlert(QStringLiteral("Dodizi"), message, QStringLiteral("Cancel"), QStringLiteral("OK"),
                          [&](int response) { answers.push_back(response); });
    EXPECT_EQ(window->findChild<QMessageBox *>(), nullptr); // shown on a later turn
    QMessageBox *box = waitForAlert();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->windowModality(), Qt::WindowModal);
    EXPECT_EQ(box->text(), QStringLiteral("Dodizi"));
    EXPECT_EQ(box->windowTitle(), QStringLiteral("Dodizi"));
    // Qt gives its informative label this internal object name; going through the label lets the
    // test read the text format applied to it.
    auto *informative = box->findChild<QLabel *>(QStringLiteral("qt_msgbox_informativelabel"));
    ASSERT_NE(informative, nullptr);
    EXPECT_EQ(informative->text(), message);
    EXPECT_EQ(informative->textFormat(), Qt::PlainText);
    EXPECT_EQ(box->buttons().size(), 2);
    // The first title is the default button and answers 1000; the second answers 1001.
    EXPECT_EQ(box->defaultButton(), button(box, QStringLiteral("Cancel")));
    button(box, QStringLiteral("OK"))->click();
    EXPECT_EQ(answers, std::vector<int>{1001});

    KLAlert::displayAlert(QStringLiteral("Dodizi"), QStringLiteral("Saved."), QStringLiteral("OK"), QString(),
                          [&](int response) { answers.push_back(response); });
    // Picked by its message among all the window's boxes, since the box answered above has the
    // same title and may still be a child.
    ASSERT_TRUE(TestSupport::runMainUntil([&] {
        for (QMessageBox *b : window->findChildren<QMessageBox *>()) {
            if (b->isVisible() && b->informativeText() == QStringLiteral("Saved."))
                box = b;
        }
        return box->informativeText() == QStringLiteral("Saved.");
    }));
    EXPECT_EQ(box->buttons().size(), 1);
    button(box, QStringLiteral("OK"))->click();
    // An empty second title leaves one button, and its 1000 is appended after the 1001 from the
    // first alert.
    EXPECT_EQ(answers, (std::vector<int>{1001, 1000}));
}

// An alert that comes while the user types into the form (the engine offer a
// second after start) takes none of the keys that end the typing: the
// Return meant for the form answers nothing.
TEST_F(AlertTest, AnAlertComingDuringTypingTakesNoneOfItsAnswerKeys)
{
    using std::chrono::milliseconds;
    FakeClock clock;
    auto *field = new QLineEdit(window.get());
    field->show();
    // Sends press and release straight to the widget, each key 150 ms after the last. That gap has
    // to stay shorter than TypingBurst::kPauseMs for the first case to count as unbroken typing:
    // the alert comes with the "d", and Return follows only 300 ms later.
    const auto press = [&clock](QWidget *to, int key, const QString &text = {}) {
        clock.advance(milliseconds(150));
        QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier, text);
        QApplication::sendEvent(to, &event);
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
        QApplication::sendEvent(to, &release);
    };
    const struct
    {
        const char *name;
        milliseconds pauseBeforeAlert;
        // What has been answered after 1, Return and Escape together: in the second case Return
        // gives 1000 and Escape must add nothing.
        std::vector<int> answersAfterReturn;
    } cases[] = {
        {"typing on as it comes", milliseconds(0), {}},
        {"after a pause", milliseconds(TypingBurst::kPauseMs), {1000}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The alert's callback writes into this vector by reference, so each alert has to be
        // answered before its round ends; the last branch does so for the first case.
        std::vector<int> answers;
        press(field, Qt::Key_D, QStringLiteral("d"));
        clock.advance(c.pauseBeforeAlert);
        KLAlert::displayAlert(QStringLiteral("Update"), QStringLiteral("Install?"), QStringLiteral("OK"),
                              QStringLiteral("Cancel"), [&](int response) { answers.push_back(response); });
        QMessageBox *box = waitForAlert();
        ASSERT_NE(box, nullptr);
        // The box itself takes the keys when none of its children has the focus.
        QWidget *keys = box->focusWidget() ? box->focusWidget() : box;
        press(keys, Qt::Key_1, QStringLiteral("1"));
        press(keys, Qt::Key_Return, QStringLiteral("\r"));
        press(keys, Qt::Key_Escape);
        TestSupport::processMainQueue();
        EXPECT_EQ(answers, c.answersAfterReturn);
        if (answers.empty()) {
            // The user stops, reads, and answers with Return.
            EXPECT_TRUE(box->isVisible());
            // With the 150 ms that press() adds, Return now comes more than a full pause after
            // Escape, so the same alert must accept it.
            clock.advance(milliseconds(TypingBurst::kPauseMs));
            press(box->focusWidget() ? box->focusWidget() : box, Qt::Key_Return, QStringLiteral("\r"));
            TestSupport::processMainQueue();
            EXPECT_EQ(answers, std::vector<int>{1000});
        }
    }
}

TEST(CircularIndicatorTest, TextIsTheTruncatedPercentage)
{
    MLCircularIndicator ring;
    const std::pair<double, const char *> cases[] = {{0.999, "99%"}, {0.456, "45%"}, {0, "0%"}, {1, "100%"}};
    for (const auto &[fraction, text] : cases)
        EXPECT_EQ(ring.updateText(fraction).text, QString::fromLatin1(text)) << fraction;
    EXPECT_EQ(ring.delegate(), &ring);
    EXPECT_DOUBLE_EQ(ring.indicatorWidth(), -1.0);
    EXPECT_TRUE(ring.clockwise());
}

TEST(CircularIndicatorTest, ArcSweeps)
{
    // Qt sweeps: negative is clockwise on screen.
    EXPECT_DOUBLE_EQ(MLCircularIndicator::arcSweep(450, 450 - 90, true), -90);
    EXPECT_DOUBLE_EQ(MLCircularIndicator::arcSweep(450, 450 - 90, false), 270);
    EXPECT_DOUBLE_EQ(MLCircularIndicator::arcSweep(450, 450, true), 0);
    // 450 and 90 degrees both point to twelve o'clock but lie a whole turn apart. The difference
    // must stay a full circle, while equal angles give 0; reduced modulo 360, a complete ring
    // would look empty.
    EXPECT_DOUBLE_EQ(MLCircularIndicator::arcSweep(450, 90, true), -360);
    EXPECT_DOUBLE_EQ(MLCircularIndicator::arcSweep(450, 90, false), 360);
}

TEST(CircularIndicatorTest, WedgeGrowsClockwiseFromTwelve)
{
    MLCircularIndicator ring;
    ring.resize(100, 100);
    ring.setIndicatorColor(Qt::red);
    ring.setPercentage(0.25);
    const QImage image = ring.grab().toImage();
    // With the centre at (50, 50), this point lies 45 degrees past twelve, inside the first
    // quarter; its mirror image at (30, 30) is reached only beyond 75 percent.
    const QColor filled = image.pixelColor(70, 30); // upper right quarter
    const QColor empty = image.pixelColor(30, 30);  // upper left quarter
    EXPECT_GT(filled.red(), 200);
    EXPECT_LT(filled.green(), 100);
    // No background colour has been set yet, so the check only asks that the pixel is not reddish.
    EXPECT_LT(empty.red() - empty.green(), 30);

    // A ring of width 10: the centre shows the background colour.
    ring.setIndicatorWidth(10);
    ring.setBackgroundColor(Qt::blue);
    ring.setPercentage(1.0);
    const QImage ringImage = ring.grab().toImage();
    // This point is 20 pixels from the centre, inside the ring; the next one, at 35 pixels, lies
    // on the band itself.
    EXPECT_EQ(ringImage.pixelColor(50, 30), QColor(Qt::blue));
    EXPECT_GT(ringImage.pixelColor(50, 15).red(), 200);
}

} // namespace
