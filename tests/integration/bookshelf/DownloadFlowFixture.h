#pragma once

#include "DemoCatalogue.h"
#include "DemoServer.h"
#include "DemoTenant.h"
#include "core/app/AppSetup.h"
#include "core/bookshelf/BookshelfHooks.h"
#include "core/bookshelf/BookshelfManager.h"
#include "core/services/SessionDependencies.h"
#include "core/services/WebServices.h"
#include "core/state/Queues.h"
#include "core/state/SessionState.h"
#include "core/ui/PresentationStack.h"
#include "platform/Reachability.h"
#include "support/RecordingScreens.h"
#include "support/RecordingUi.h"
#include "support/TestSupport.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

// A clean account against an in-process demo tenant, with a recording library
// screen on top and the unpacking hand-off recorded.
class DownloadFlowFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QString error;
        ASSERT_TRUE(TestSupport::startAccountAgainst(demo.server(), true, &error)) << error.toStdString();
        SessionState::shared().setStrAppName(QStringLiteral("Dodizi"));
        BookshelfManager::releaseSingletonInstance();
        bookshelf = BookshelfManager::singletonInstance();
        bookshelfHooks().unZipEBook = [this](const QString &id) { unpacked << id; };
        library = new RecordingScreen(ScreenKind::Library, {}, &screens);
        PresentationStack::shared().append(library);
    }

    void TearDown() override
    {
        Reachability::setForcedOffline(false);
        PresentationStack::shared().clear();
        settleQueues();
        resetBookshelfHooks();
        resetSessionDependencies();
        BookshelfManager::releaseSingletonInstance();
        TestSupport::clearBundleOverlay();
    }

    void settleQueues()
    {
        for (SerialQueue *queue : Queues::shared().all())
            queue->drain();
        TestSupport::processMainQueue();
    }

    // The archive run that a content-not-found alert starts (its work begins a
    // second later) has emptied the archive list; then every queue settles.
    bool waitForArchiveRun()
    {
        const bool ended =
            TestSupport::runMainUntil([this] { return bookshelf->arrArchiveEBooks().get().isEmpty(); }, 10000);
        settleQueues();
        return ended;
    }

    // The demo catalogue's entry of the product made into its record and row.
    void addCatalogueProduct(const QString &id)
    {
        const auto entry = DemoCatalogue::entry(demo.server(), id);
        ASSERT_TRUE(entry) << id.toStdString();
        bookshelf->setBookShelfProductsDataWithValue(entry->toVariantMap(), id);
        ASSERT_TRUE(TestSupport::runMainUntil([&] { return bookshelf->bookShelfProductsData().get().contains(id); }));
        settleQueues();
    }

    // The reports the demo configuration host received, parsed, oldest first.
    QList<QVariantMap> reports()
    {
        QList<QVariantMap> parsed;
        for (const QString &body : demo->state().value(QStringLiteral("downloadReports")).toStringList())
            parsed.append(QJsonDocument::fromJson(body.toUtf8()).object().toVariantMap());
        return parsed;
    }

    QStringList alertMessages() const { return ui.alertMessages(); }

    DemoServerScope demo;
    RecordingUi ui;
    QObject screens;
    RecordingScreen *library = nullptr;
    std::shared_ptr<BookshelfManager> bookshelf;
    QStringList unpacked;
};
