/*
 * Hands work to a pool thread and checks that its result returns to the main thread, or is dropped
 * once the context object has died. The answer arrives through the main event loop, so each test
 * has to run that loop before it can see one.
 */
#include "platform/RunThenOnMain.h"
#include "platform/CrashReporter.h"
#include "platform/MainQueue.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThread>
#include <QThreadPool>

#include <atomic>
#include <future>
#include <memory>

TEST(RunThenOnMain, WorksOnAPreparedThreadAndAnswersOnTheMainOne)
{
    QObject context;
    // Both flags start at the wrong value, so work that never ran fails the test.
    std::atomic<bool> workOnMain{true};
    std::atomic<bool> workPrepared{false};
    QThread *answerThread = nullptr;
    // A move-only result proves that the value is handed over without being copied.
    std::unique_ptr<int> answer;
    runThenOnMain(
        &context,
        [&] {
            workOnMain = MainQueue::isMainThread();
            workPrepared = CrashReporter::threadIsPrepared();
            return std::make_unique<int>(42);
        },
        [&](std::unique_ptr<int> value) {
            answerThread = QThread::currentThread();
            answer = std::move(value);
        });
    ASSERT_TRUE(TestSupport::runMainUntil([&] { return answer != nullptr; }));
    EXPECT_EQ(*answer, 42);
    EXPECT_EQ(answerThread, QCoreApplication::instance()->thread());
    EXPECT_FALSE(workOnMain);
    EXPECT_TRUE(workPrepared);
}

TEST(RunThenOnMain, DropsTheAnswerWhenTheContextIsGone)
{
    struct Case
    {
        const char *name;
        bool contextDeleted;
    };
    for (const Case &c : {Case{"context alive", false}, Case{"context deleted while working", true}}) {
        SCOPED_TRACE(c.name);
        auto context = std::make_unique<QObject>();
        std::promise<void> release;
        // Holds the work back until release, so the context can be deleted while the answer is
        // still outstanding.
        std::shared_future<void> released = release.get_future().share();
        bool answered = false;
        runThenOnMain(
            context.get(), [released] { released.wait(); }, [&answered] { answered = true; });
        if (c.contextDeleted)
            context.reset();
        release.set_value();
        // Once the pool is idle the answer is posted: a marker posted now runs after it.
        ASSERT_TRUE(QThreadPool::globalInstance()->waitForDone(5000));
        bool marker = false;
        MainQueue::async([&marker] { marker = true; });
        ASSERT_TRUE(TestSupport::runMainUntil([&] { return marker; }));
        EXPECT_EQ(answered, !c.contextDeleted);
    }
}
