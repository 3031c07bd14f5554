// What waits behind a book's opening runs at the release unless its owner went first;
// a task with no owner is treated alike whether it waits or not.
#include "ui/reader/ReaderOpeningGate.h"

#include <QObject>

#include <gtest/gtest.h>

#include <memory>

TEST(ReaderOpeningGate, AWaitingTaskRunsAtTheReleaseUnlessItsOwnerIsGone)
{
    QStringList ran;
    // Nothing held: at once, owner or not.
    ReaderOpeningGate::whenReleased(nullptr, [&] { ran << QStringLiteral("free"); });
    EXPECT_EQ(ran, QStringList{QStringLiteral("free")});

    ran.clear();
    auto kept = std::make_unique<QObject>();
    auto gone = std::make_unique<QObject>();
    ReaderOpeningGate::hold();
    ReaderOpeningGate::whenReleased(kept.get(), [&] { ran << QStringLiteral("kept"); });
    ReaderOpeningGate::whenReleased(gone.get(), [&] { ran << QStringLiteral("gone"); });
    ReaderOpeningGate::whenReleased(nullptr, [&] { ran << QStringLiteral("no owner"); });
    gone.reset();
    EXPECT_TRUE(ran.isEmpty());
    ReaderOpeningGate::release();
    EXPECT_EQ(ran, (QStringList{QStringLiteral("kept"), QStringLiteral("no owner")}));
}
