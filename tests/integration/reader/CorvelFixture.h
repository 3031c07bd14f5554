#pragma once

// A signed-in account against the demo tenant whose Corvel storage answers on
// its second port (bucket "b1"), the loaders' content view, a folder for the
// picker's files and the clock the copies are named by.
#include "DemoServer.h"
#include "core/services/WebServices.h"
#include "core/state/DataFolders.h"
#include "support/FakeClock.h"
#include "support/RecordingUi.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

class CorvelFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QString error;
        ASSERT_TRUE(TestSupport::startAccountAgainst(demo.server(), true, &error)) << error.toStdString();
        ASSERT_NE(demo->startSecondPort(), 0);
        WebServices::singletonInstance()->strCorvelDomain().set(demo->secondBaseUrl());
        WebServices::singletonInstance()->strCorvelBucketData().set(QStringLiteral(R"({"bucket":"b1"})"));
        ui.contentView = &content;
        demo->resetRequestCounts();
    }
    void TearDown() override { TestSupport::clearBundleOverlay(); }

    // A file of that size in the picker's folder.
    QString chosenFile(const QString &name, qint64 size)
    {
        const QString path = picked.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        EXPECT_TRUE(file.resize(size));
        return path;
    }

    // Every file under the user data folder, relative to it, sorted.
    static QStringList userDataFiles()
    {
        const QString base = DataFolders::shared().userDataPath();
        QStringList files;
        for (QDirIterator it(base, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories); it.hasNext();)
            files << QDir(base).relativeFilePath(it.next());
        files.sort();
        return files;
    }

    DemoServerScope demo;
    RecordingUi ui;
    QObject content;
    QTemporaryDir picked;
    FakeClock clock{QDateTime(QDate(2025, 1, 31), QTime(14, 25, 7), Qt::UTC)};
};
