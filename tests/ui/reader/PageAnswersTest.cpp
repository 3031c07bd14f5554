// The tests' reads of a web page survive an answer that comes after their wait ran out: the engine runs a
// callback it still holds when the page goes, and one that wrote into the waiting test's frame wrote into
// whatever had taken that stack's place (a test of the reader crashed at its end, with nothing to read).
#include "support/ui/PageAnswers.h"
#include "support/TestSupport.h"

#include <QEventLoop>
#include <QString>
#include <QWebEnginePage>
#include <QWebEngineProfile>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

namespace {

// Calls deep enough to lay other values over the frames an earlier call left.
[[gnu::noinline]] int layOverTheStack(int depth)
{
    volatile char bytes[2048];
    std::memset(const_cast<char *>(bytes), 0xA5, sizeof bytes);
    return depth == 0 ? bytes[0] : layOverTheStack(depth - 1) + bytes[depth % sizeof bytes];
}

} // namespace

TEST(PageAnswers, AnswersThatComeAfterTheWaitRanOutDoNoHarm)
{
    QWebEngineProfile profile;
    auto page = std::make_unique<QWebEnginePage>(&profile);
    bool loaded = false;
    QObject::connect(page.get(), &QWebEnginePage::loadFinished, [&loaded](bool ok) { loaded = ok; });
    page->setHtml(QStringLiteral("<p>Ivy Example</p>"));
    ASSERT_TRUE(TestSupport::runMainUntil([&] { return loaded; }, 30000));

    // Each call's wait runs out while the page is still busy with its script.
    const QString busy = QStringLiteral("(function () { const t = Date.now(); while (Date.now() - t < 2000) {} "
                                        "return 'late'; })()");
    bool answered = true;
    EXPECT_FALSE(PageAnswers::evaluate(page.get(), busy, 20, &answered).isValid());
    EXPECT_FALSE(answered);
    EXPECT_EQ(PageAnswers::plainText(page.get(), 0), QString());
    layOverTheStack(16);
    // Gone with the answers unread: the engine runs the callbacks it still holds.
    page.reset();
    TestSupport::processMainQueue();
}
