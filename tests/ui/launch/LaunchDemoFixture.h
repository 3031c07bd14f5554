#pragma once

// The library after a sign-in against the demo server, with the real media and
// web product screen in place of the launch double: products are downloaded
// and opened by clicks on their tiles, as the user does.
#include "core/bookshelf/BookshelfManager.h"
#include "core/state/DataFolders.h"
#include "core/ui/Browser.h"
#include "support/RecordingBrowser.h"
#include "ui/bookshelf/LibraryDemoFixture.h"
#include "ui/bookshelf/LibraryGridScreen.h"
#include "ui/bookshelf/LibraryGridView.h"
#include "ui/bookshelf/LibraryTileDelegate.h"
#include "ui/media/MediaUiServices.h"
#include "ui/media/MiscProductLaunchViewController.h"

#include <QApplication>
#include <QMouseEvent>

template <typename Alerts> class LaunchDemoFixture : public LibraryDemoFixture<Alerts>
{
protected:
    using Part = LibraryTileDelegate::Part;
    using Base = LibraryDemoFixture<Alerts>;

    static void SetUpTestSuite()
    {
        Base::SetUpTestSuite();
        // The real screen in place of the fixture's stand-in.
        UiServices::installMediaImplementations();
    }
    void SetUp() override { browser.install(); }
    void TearDown() override
    {
        if (MiscProductLaunchViewController *screen = launchScreen())
            screen->back();
        TestSupport::processMainQueue();
        Base::TearDown();
    }

    static MiscProductLaunchViewController *launchScreen()
    {
        return qobject_cast<MiscProductLaunchViewController *>(PresentationStack::shared().top());
    }
    static bool waitForLaunchScreen()
    {
        return TestSupport::runMainUntil([] { return launchScreen() != nullptr; }, 10000);
    }

    // A click on a part of the product's tile in a grid, where the delegate lays it out.
    static void press(LibraryGridScreen *screen, const QString &id, Part part)
    {
        ShelfPopulation::waitForWorker();
        TestSupport::processMainQueue();
        ASSERT_TRUE(TestSupport::runMainUntil([&] { return screen->gridModel()->rowOfProduct(id) >= 0; }, 10000))
            << id.toStdString();
        clickTile(screen, id, part);
    }

    static bool isReady(const QString &id)
    {
        const QVariantMap record = BookshelfManager::singletonInstance()->bookShelfProductsData().get().value(id);
        return record.value(QStringLiteral("isProductDownloaded")).toString() == QLatin1String("true") &&
               record.value(QStringLiteral("isProductExtracted")).toString() == QLatin1String("true");
    }

    // Downloads the product from its tile's main button and waits until it is unpacked.
    static void download(LibraryGridScreen *screen, const QString &id)
    {
        press(screen, id, Part::MainButton);
        ASSERT_TRUE(TestSupport::runMainUntil([&] { return isReady(id); }, 30000)) << id.toStdString();
        ShelfPopulation::waitForWorker();
        TestSupport::processMainQueue();
    }

    RecordingBrowser browser;
};
