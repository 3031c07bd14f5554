#pragma once

// The launch tests' common ground: a fresh bookshelf, the products' folders in
// a fresh data folder, "pupil" signed in, the learning records written down,
// and the recording screens and document opener; all of it goes afterwards.
// The launcher's reader-data pull opens at once and its engine install fails,
// unless a test puts its own in pull and installEngine.
#include "core/launch/ProductLauncher.h"
#include "core/services/TincanOperations.h"
#include "core/state/Queues.h"
#include "core/state/SettingsKeys.h"
#include "core/state/SettingsStore.h"
#include "core/ui/PresentationStack.h"
#include "support/FreshBookshelf.h"
#include "support/ProductFolders.h"
#include "support/RecordingDocuments.h"
#include "support/RecordingScreens.h"
#include "support/RecordingUi.h"
#include "support/TestSupport.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

class LaunchFixture : public FreshBookshelf
{
protected:
    void SetUp() override
    {
        FreshBookshelf::SetUp();
        ASSERT_TRUE(data.isValid());
        ProductFolders::place(data.path());
        bookshelf = BookshelfManager::singletonInstance();
        launcher = std::make_shared<ProductLauncher>(
            [] { return BookshelfManager::singletonInstance(); },
            [this](const QString &productId, std::function<void()> open) { pull(productId, std::move(open)); },
            [this](std::function<void(bool)> done) { installEngine(std::move(done)); });
        SettingsStore::shared().dicAppSettings().setValue(QString::fromLatin1(SettingsKeys::kUserName),
                                                          QStringLiteral("pupil"));
        tincanHooks().record = [this](const QString &operation, const QString &argument) {
            records << (argument.isEmpty() ? operation : operation + QLatin1Char(':') + argument);
        };
    }
    void TearDown() override
    {
        PresentationStack::shared().clear();
        Queues::shared().operationsQueue().drain();
        Queues::shared().databaseQueue().drain();
        TestSupport::processMainQueue();
        resetTincanHooks();
        FreshBookshelf::TearDown();
    }

    // The only screen on the stack, "top" to the segues.
    RecordingScreen *show(ScreenKind kind)
    {
        PresentationStack::shared().clear();
        auto *screen = new RecordingScreen(kind, {}, &screens);
        screen->setObjectName(QStringLiteral("top"));
        PresentationStack::shared().append(screen);
        return screen;
    }
    QStringList segues() const { return ui.calls.filter(QStringLiteral("segue:")); }

    QTemporaryDir data;
    RecordingUi ui;
    RecordingDocuments documents;
    QObject screens;
    std::shared_ptr<BookshelfManager> bookshelf;
    std::function<void(const QString &, std::function<void()>)> pull = [](const QString &, std::function<void()> open) {
        open();
    };
    std::function<void(std::function<void(bool)>)> installEngine = [](std::function<void(bool)> done) { done(false); };
    std::shared_ptr<ProductLauncher> launcher;
    QStringList records; // the learning-record operations, "operation:argument"
};
