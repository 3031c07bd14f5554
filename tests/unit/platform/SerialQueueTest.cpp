/*
 * Queues tasks from the main thread and checks their order, their timing and the thread they run
 * on. Results travel back through captured locals, so a test must drain the queue or run the main
 * loop until the tasks are done before those locals go out of scope.
 */
#include "platform/SerialQueue.h"
#include "platform/MainQueue.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

TEST(SerialQueue, RunsTasksOneAtATimeInOrder)
{
    SerialQueue queue(QStringLiteral("test.order"));
    std::vector<int> order;
    std::atomic<int> running{0};
    // Neither this flag nor the vector is locked: tasks run one at a time, and drain waits for the
    // last before the main thread reads them.
    bool overlapped = false;
    for (int i = 0; i < 200; ++i) {
        queue.async([&, i] {
            // fetch_add returns the count before the addition, so anything but 0 means another
            // task is still inside.
            if (running.fetch_add(1) != 0)
                overlapped = true;
            order.push_back(i);
            running.fetch_sub(1);
        });
    }
    queue.drain();
    ASSERT_EQ(order.size(), 200u);
    for (int i = 0; i < 200; ++i)
        EXPECT_EQ(order[size_t(i)], i);
    EXPECT_FALSE(overlapped);
}

TEST(SerialQueue, SyncFromItsOwnTaskRunsInPlace)
{
    SerialQueue queue(QStringLiteral("test.sync"));
    // A second queue makes the call, since sync is not meant to be used from the main thread.
    SerialQueue caller(QStringLiteral("test.sync.caller"));
    bool inner = false;
    bool current = false;
    TestSupport::runOnQueue(caller, [&] {
        queue.sync([&] {
            current = queue.isCurrent();
            // Waiting here for its own queue would deadlock, so the inner task has to run at once.
            queue.sync([&] { inner = true; });
        });
    });
    EXPECT_TRUE(current);
    EXPECT_TRUE(inner);
    EXPECT_FALSE(queue.isCurrent());
}

// Waiting on a queue freezes the window: the main thread must not.
TEST(SerialQueue, SyncOnTheMainThreadIsReported)
{
    SerialQueue queue(QStringLiteral("test.sync.main"));
#ifdef QT_NO_DEBUG
    // Static because a message handler is a plain function pointer and its lambda cannot capture.
    static QStringList lines;
    lines.clear();
    const QtMessageHandler previous =
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &message) { lines << message; });
    bool ran = false;
    queue.sync([&] { ran = true; });
    qInstallMessageHandler(previous);
    EXPECT_TRUE(ran);
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines.first().contains(QStringLiteral("main thread")));
    EXPECT_TRUE(lines.first().contains(QStringLiteral("test.sync.main")));
    // Draining (quit, tests) is allowed there.
    queue.drain();
    EXPECT_EQ(lines.size(), 1);
#else
    // This style starts the test program afresh for the child instead of only forking, which
    // matters while the queue's thread is running.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(queue.sync([] {}), "main thread");
#endif
}

TEST(SerialQueue, DelayedTasksRunAfterTheirTimeAndInDueOrder)
{
    SerialQueue queue(QStringLiteral("test.after"));
    std::mutex mutex;
    std::vector<int> order;
    // Added in reverse of the expected order, so due time decides and not insertion.
    queue.after(60, [&] {
        std::lock_guard l(mutex);
        order.push_back(2);
    });
    queue.after(10, [&] {
        std::lock_guard l(mutex);
        order.push_back(1);
    });
    queue.async([&] {
        std::lock_guard l(mutex);
        order.push_back(0);
    });
    ASSERT_TRUE(TestSupport::runMainUntil([&] {
        std::lock_guard l(mutex);
        return order.size() == 3;
    }));
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2}));
}

TEST(MainQueue, BackgroundWorkHandsResultsToTheMainThread)
{
    SerialQueue queue(QStringLiteral("test.handoff"));
    std::atomic<bool> onMain{false};
    std::atomic<bool> done{false};
    queue.async([&] {
        EXPECT_FALSE(MainQueue::isMainThread());
        MainQueue::async([&] {
            onMain = MainQueue::isMainThread();
            done = true;
        });
    });
    ASSERT_TRUE(TestSupport::runMainUntil([&] { return done.load(); }));
    EXPECT_TRUE(onMain);
}

TEST(MainQueue, SyncFromAQueueWaitsForTheMainThread)
{
    SerialQueue queue(QStringLiteral("test.mainsync"));
    std::atomic<int> value{0};
    std::atomic<bool> done{false};
    queue.async([&] {
        // Returns only if the main loop is running, which runMainUntil below sees to.
        MainQueue::sync([&] { value = 42; });
        EXPECT_EQ(value.load(), 42);
        done = true;
    });
    ASSERT_TRUE(TestSupport::runMainUntil([&] { return done.load(); }));
}

TEST(MainQueue, TasksOfAContextThatHasGoneAreDropped)
{
    SerialQueue queue(QStringLiteral("test.context"));
    auto *gone = new QObject;
    QObject kept;
    std::atomic<int> ran{0};
    // Each task adds a distinct amount, so the total tells which ones ran: 10 + 100 = 110 means
    // only those of the living object.
    MainQueue::async(gone, [&] { ran += 1; });
    MainQueue::after(10, gone, [&] { ran += 2; });
    // A guard taken on the main thread, used from a queue after the object went.
    const QPointer<QObject> guard(gone);
    delete gone;
    TestSupport::runOnQueue(queue, [&] { MainQueue::async(guard, [&] { ran += 4; }); });
    MainQueue::async(&kept, [&] { ran += 10; });
    // Due after the dropped 10 ms task, so that one has had its chance by the time the total
    // reaches 110.
    MainQueue::after(30, &kept, [&] { ran += 100; });
    ASSERT_TRUE(TestSupport::runMainUntil([&] { return ran >= 110; }));
    TestSupport::processMainQueue();
    EXPECT_EQ(ran.load(), 110);
}
