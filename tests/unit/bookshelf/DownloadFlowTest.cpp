// The download flow of the bookshelf without a network: the product tap, the
// bookkeeping, the disk rule, the ends of a transfer, progress and messages,
// and which screen on top hears of them.
#include "core/bookshelf/BookDownloadCompletionServices.h"
#include "core/bookshelf/BookshelfManager.h"
#include "core/bookshelf/DeviceFreeSpace.h"
#include "core/bookshelf/ProductDownloadCompletion.h"
#include "core/bookshelf/ProductDownloadServices.h"
#include "core/bookshelf/ProductState.h"
#include "core/launch/ProductLauncher.h"
#include "core/services/SavedCredentials.h"
#include "core/services/ServiceResponseCode.h"
#include "core/services/SessionDependencies.h"
#include "core/services/WebServices.h"
#include "core/state/DataFolders.h"
#include "core/state/Language.h"
#include "core/state/LaunchContext.h"
#include "core/state/Queues.h"
#include "core/state/SessionState.h"
#include "core/state/SettingsKeys.h"
#include "core/state/SettingsStore.h"
#include "core/ui/PresentationStack.h"
#include "platform/Reachability.h"
#include "support/RecordingDocuments.h"
#include "support/RecordingScreens.h"
#include "support/RecordingUi.h"
#include "support/TestSupport.h"
#include "support/TestText.h"

#include "DemoSampleLibrary.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>

namespace {

// A record with the four state flags (a null text leaves a flag out).
ProductRecord recordWith(const char *downloading, const char *downloaded, const char *extracted, const char *archived)
{
    using namespace ProductRecordKeys;
    // The title and the address are used again in expectations: "Tides" appears in the alert
    // texts, and the start of the address in the checks of the queue.
    ProductRecord record{{s(kProductId), s("7")},
                         {s(kTitle), s("Tides")},
                         {s(kProductType), s("video")},
                         {s(kDownloadPath), s("https://cdn.example/packages/7.zip?productid=7")}};
    const std::pair<const char *, const char *> flags[] = {{kIsProductDownloading, downloading},
                                                           {kIsProductDownloaded, downloaded},
                                                           {kIsProductExtracted, extracted},
                                                           {kIsArchived, archived}};
    for (const auto &[key, value] : flags) {
        // A null pointer skips the key, while an empty text would be stored as an empty flag.
        if (value)
            record.insert(s(key), s(value));
    }
    return record;
}

class DownloadFlow : public ::testing::Test
{
protected:
    // State is reset first, then the host and the folders are set, and the bookshelf is created
    // last, so that it starts with all of them in place.
    void SetUp() override
    {
        TestSupport::resetAppState();
        Language::initializeLocalization();
        // A loopback configuration host: the device counts as online.
        SettingsStore::shared().dicParseXMLElements().setValue(s(PathConfigKeys::kConfigurationHost), s("127.0.0.1:9"));
        SessionState::shared().setStrAppName(s("Dodizi"));
        ASSERT_TRUE(DataFolders::shared().setDirectoryPathForDownloadedData());
        DataFolders::shared().setDirectoryPathForDownloadProducts();
        ASSERT_FALSE(contentFolder().isEmpty());
        // The manager is a singleton and may still hold the records of an earlier test. Releasing
        // it makes the next call create a new one.
        BookshelfManager::releaseSingletonInstance();
        bookshelf = BookshelfManager::singletonInstance();
        // The real download queue, cut off from the bookshelf: its packages
        // come from a host off its list, so a transfer is refused on the next
        // turn of the main queue and nothing goes on the network. What the
        // bookshelf asked of it shows in its own state.
        ProductDownloadServices::sharedInstance().setReportsToBookshelf(false);
        // The launcher asks for the current bookshelf on each use and does not hold on to one. A
        // reader-data sync is only noted in calls, its completion is not run, and the third
        // callback answers false at once.
        launcher = std::make_shared<ProductLauncher>(
            [] { return BookshelfManager::singletonInstance(); },
            [this](const QString &productId, std::function<void()>) { calls << s("sync:") + productId; },
            [](std::function<void(bool)> done) { done(false); });
    }
    // The forced offline state is lifted and the screens leave the stack first. Then the worker
    // queues are drained and their results run on the main queue, while the bookshelf still
    // exists. The bookshelf is released last.
    void TearDown() override
    {
        Reachability::setForcedOffline(false);
        // The stack holds plain pointers to screens that belong to this fixture, so it is emptied
        // before the fixture's members are destroyed.
        PresentationStack::shared().clear();
        Queues::shared().databaseQueue().drain();
        Queues::shared().operationsQueue().drain();
        Queues::shared().readerConfigurationQueue().drain();
        TestSupport::processMainQueue();
        resetSessionDependencies();
        BookshelfManager::releaseSingletonInstance();
    }

    // Replaces the whole record under the id, so keys left by an earlier case do not survive.
    void put(const ProductRecord &record, const QString &id = s("7"))
    {
        bookshelf->bookShelfProductsData().modify([&](auto &records) { records.insert(id, record); });
    }
    // An unknown id gives an empty record and adds nothing to the shelf.
    ProductRecord get(const QString &id = s("7"))
    {
        return bookshelf->bookShelfProductsData().read([&](const auto &records) { return records.value(id); });
    }
    QString flag(const char *key, const QString &id = s("7")) { return ProductRecords::text(get(id), key); }
    // Every queued step of the bookshelf has run (database write, then main queue).
    void settle()
    {
        // A step may go from the main queue to the database queue and back again, so several
        // rounds are needed before the shelf is at rest.
        for (int round = 0; round < 3; ++round) {
            TestSupport::processMainQueue();
            Queues::shared().databaseQueue().drain();
        }
        TestSupport::processMainQueue();
    }
    // The new screen lands on top of the stack. The order in which a test calls show() therefore
    // decides which screen receives the events.
    RecordingScreen *show(ScreenKind kind, const QString &product = {})
    {
        auto *screen = new RecordingScreen(kind, product, &screens);
        PresentationStack::shared().append(screen);
        return screen;
    }
    QStringList alertMessages() const { return ui.alertMessages(); }

    // The queue is one shared object, so transfers left by one case would be seen by the next
    // unless they are settled.
    static ProductDownloadServices &downloads() { return ProductDownloadServices::sharedInstance(); }
    // The address the queue's transfer of the product asks for; empty without one.
    static QString queuedAddress(const QString &id = s("7"))
    {
        // The operation is null when the product has no transfer. Read its address before the main
        // queue runs, because the refusal ends the transfer there.
        const ProductDownloadOperation *operation = downloads().operationForProduct(id);
        return operation ? operation->request().url.toString() : QString();
    }
    static void queueTransfer(const QString &id = s("7"))
    {
        downloads().requestForProductDownloading(s("https://cdn.example/packages/7.zip?productid=7"), id);
        // ASSERT returns from this helper alone; the calling test goes on after a failure here.
        ASSERT_NE(downloads().operationForProduct(id), nullptr);
    }
    static QString contentFolder() { return DataFolders::shared().productDownloadPath(); }
    static QString packagePath() { return contentFolder() + s("/7.zip"); }
    // A real package of product 7 where its download leaves it.
    static void writePackage() { ASSERT_TRUE(DemoSampleLibrary::writePagePackage(packagePath(), s("7"))); }
    static void removeProductFiles() { BookshelfArchive::removeProductFiles(s("7")); }
    // The package was unpacked into the product folder (and deleted).
    static bool unpacked()
    {
        // Both halves matter: the page shows that the package was unpacked, and the missing zip
        // that it was removed afterwards.
        return QFileInfo::exists(contentFolder() + s("/7/index.html")) && !QFileInfo::exists(packagePath());
    }
    bool waitUntilUnpacked()
    {
        // Waits for the files and for the flag, because the files can be complete before the
        // record says so.
        const bool done = TestSupport::runMainUntil(
            [&] { return unpacked() && flag(ProductRecordKeys::kIsProductExtracted) == s("true"); }, 10000);
        // After the wait the unpacking queue may still be finishing its job, and that job may post
        // further steps. Both are run out before the caller checks anything.
        Queues::shared().autoUnzipQueue().drain();
        settle();
        return done;
    }
    // Every unpacking handed over has run.
    void settleUnpacking()
    {
        // The first settle lets a finished download hand its package over, the drain unpacks it,
        // and the second settle applies the result to the record. Used where no unpacking is
        // expected, this gives a wrong one time to show.
        settle();
        Queues::shared().autoUnzipQueue().drain();
        settle();
    }

    RecordingUi ui;
    RecordingDocuments documents;
    // Parent of the screens the tests create, so they need not be deleted one by one.
    QObject screens;
    std::shared_ptr<BookshelfManager> bookshelf;
    std::shared_ptr<ProductLauncher> launcher;
    // Filled by the launcher's sync callback with texts such as "sync:7".
    QStringList calls;
};

} // namespace

TEST_F(DownloadFlow, TapActionFollowsTheFlagTexts)
{
    using ProductState::TapAction;
    // The four texts are the flags downloading, downloaded, extracted and archived, in the order
    // recordWith takes them. The first two alone decide Start ("false", "false") and Cancel
    // ("true", "false"). Open needs both "true", extracted true and archived false. The last two
    // may be in any case, as the row with "TRUE" and "False" shows.
    const struct
    {
        const char *d, *l, *x, *a;
        TapAction action;
    } cases[] = {
        {"false", "false", nullptr, nullptr, TapAction::Start},
        {"false", "false", "true", "false", TapAction::Start},
        {"true", "true", "TRUE", "False", TapAction::Open},
        {"true", "true", "true", "true", TapAction::None},   // archived
        {"true", "true", "false", "false", TapAction::None}, // unpacking pending
        {"true", "false", "false", "true", TapAction::Cancel},
        {"TRUE", "false", "false", "true", TapAction::None}, // D and L compared exactly
        {"false", "true", "true", "false", TapAction::None}, // flags that disagree
        {nullptr, nullptr, nullptr, nullptr, TapAction::None},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ProductState::tapAction(recordWith(c.d, c.l, c.x, c.a)), c.action)
            << (c.d ? c.d : "-") << " " << (c.l ? c.l : "-") << " " << (c.x ? c.x : "-") << " " << (c.a ? c.a : "-");
}

TEST_F(DownloadFlow, StartQueuesASingleFileAtOnceAndAsksForMetadataOtherwise)
{
    // The folder key marks a single file by having a text at all: "false" counts just as "true"
    // does. An empty text or no key sends the product through the metadata request first.
    const struct
    {
        QVariant folder; // invalid: no key
        bool singleFile;
    } cases[] = {{s("true"), true}, {s("false"), true}, {s(""), false}, {QVariant(), false}};
    for (const auto &c : cases) {
        // The cases share one bookshelf, so the list and the counter are emptied for each of them.
        bookshelf->arrBooksDownloading().set({});
        bookshelf->dicProductDownloadCounter().set({});
        ProductRecord record = recordWith("false", "false", "false", "true");
        if (c.folder.isValid())
            record.insert(s("folder"), c.folder);
        put(record);
        bookshelf->onClickProductThumbnail(s("7"), 3);
        // The flag is checked without settling: the product must count as downloading as soon as
        // the tap returns, whichever way the download goes on.
        EXPECT_EQ(flag(ProductRecordKeys::kIsProductDownloading), s("true"));
        EXPECT_TRUE(bookshelf->dicProductDownloadCounter().get().contains(s("7")));
        if (c.singleFile) {
            // The trailing & shows that more parameters follow the address stored in the record.
            EXPECT_TRUE(queuedAddress().startsWith(s("https://cdn.example/packages/7.zip?productid=7&")))
                << queuedAddress().toStdString();
            EXPECT_EQ(bookshelf->arrBooksDownloading().get(), QStringList{s("7")});
        } else {
            // Nothing may be queued yet, as the package is requested only after the metadata
            // reply.
            EXPECT_TRUE(downloads().queuedProductIds().isEmpty());
            EXPECT_FALSE(bookshelf->arrBooksDownloading().get().contains(s("7")));
        }
        settle();
        EXPECT_TRUE(downloads().queuedProductIds().isEmpty()) << "the host off the list ended the transfer";
    }
}

TEST_F(DownloadFlow, OpenAsksAboutContentUpdatesAndFollowsTheAnswer)
{
    // An alert appears when the two versions differ; a content version of "null" or "" counts as
    // unknown and opens the product straight away. "true" and "1" force the update, while "false",
    // "null" and a missing key make it optional. Answer 1001 starts the update in both kinds.
    // Answer 1000 opens the product if the update is optional and does nothing if it is forced.
    const struct
    {
        const char *type, *contentVersion, *newContentVersion, *force;
        int answer; // 0: no alert expected
        const char *alertMessage;
        QStringList effects;
    } cases[] = {
        {"video", "3", "3", "true", 0, nullptr, {s("launch:7")}},
        {"ebook", "3", "3", "false", 0, nullptr, {s("sync:7")}},
        {"ePub", "null", "3", "true", 0, nullptr, {s("sync:7")}},
        {"PDF", "", "3", "true", 0, nullptr, {s("document:7")}},
        {"video", "4", "3", "true", 1000, "ID_FORCE_CONTENT_UPDATE_MSG", {}},
        {"video", "4", "3", "1", 1001, "ID_FORCE_CONTENT_UPDATE_MSG", {s("update:7")}},
        {"video", "4", "3", "false", 1000, "ID_OPTIONAL_CONTENT_UPDATE_MSG", {s("launch:7")}},
        {"ebook", "4", "3", "null", 1000, "ID_OPTIONAL_CONTENT_UPDATE_MSG", {s("sync:7")}},
        {"video", "4", "3", nullptr, 1001, "ID_OPTIONAL_CONTENT_UPDATE_MSG", {s("update:7")}},
    };
    bookshelf->bookShelfProductIDList().set({s("7")});
    // The object name becomes part of the recorded segue text, which launchSegue below has to
    // match.
    show(ScreenKind::Library)->setObjectName(s("library"));
    // What the tap led to: the launch screen's segue from the library, the
    // document handed to the desktop, the reader-data sync, or the content
    // update (the record back to not downloaded).
    const QString launchSegue = s("segue:library:") + s(BookshelfLaunchSegues::kFromLibrary);
    QString launchPath;
    // Collects what has happened so far as short texts that can be compared with the case. The
    // operations queue is drained first, since its work can post steps that settle() then has to
    // run.
    auto effects = [&] {
        Queues::shared().operationsQueue().drain();
        settle();
        QStringList seen = calls;
        if (ui.calls.contains(launchSegue)) {
            seen << s("launch:7");
            // The segue alone would not show which content is opened, so the path handed to the
            // launch screen is checked with it.
            EXPECT_EQ(LaunchContext::shared().launchedProductPath(), launchPath);
        }
        if (documents.opened == QStringList{contentFolder() + s("/7/7.pdf")})
            seen << s("document:7");
        // The record starts each case as downloaded. A "false" here can therefore only come from
        // the content update.
        if (flag(ProductRecordKeys::kIsProductDownloaded) == s("false"))
            seen << s("update:7");
        return seen;
    };
    for (const auto &c : cases) {
        calls.clear();
        ui.calls.clear();
        ui.alertRequests.clear();
        documents.opened.clear();
        // Clears the product id of the previous launch, so that the check at the end of the loop
        // sees the id set by this tap.
        bookshelf->cleanLaunchProductID();
        // Downloaded, unpacked and not archived: the combination for which a tap means Open.
        ProductRecord record = recordWith("true", "true", "true", "false");
        record.insert(s("productType"), s(c.type));
        record.insert(s("ContentVersion"), s(c.contentVersion));
        record.insert(s("NewContentVersion"), s(c.newContentVersion));
        if (c.force)
            record.insert(s("ForceUpdate"), s(c.force));
        put(record);
        // A video opens the private copy of its media file; the other types their folder.
        const bool video = QLatin1String(c.type) == QLatin1String("video");
        launchPath = video ? DataFolders::shared().dataDownloadPath() + s("/content/.launchedProduct/7.mp4")
                           : contentFolder() + s("/7");
        ASSERT_TRUE(QDir().mkpath(contentFolder() + s("/7")));
        // The product folder is shared by all cases, so the media file is created for a video and
        // removed for the other types. Otherwise a later case would find the file of an earlier
        // one.
        QFile media(contentFolder() + s("/7/7.mp4"));
        if (video)
            ASSERT_TRUE(media.open(QIODevice::WriteOnly));
        else
            media.remove();
        // Same rule for the document, which only the PDF case may find.
        QFile document(contentFolder() + s("/7/7.pdf"));
        if (QLatin1String(c.type) == QLatin1String("PDF"))
            ASSERT_TRUE(document.open(QIODevice::WriteOnly));
        else
            document.remove();
        launcher->tap(s("7"));
        TestSupport::processMainQueue();
        if (c.answer) {
            ASSERT_EQ(ui.alertRequests.size(), 1) << c.type << c.force;
            EXPECT_EQ(ui.alertRequests[0].message, CustomLocalizedString(c.alertMessage));
            // Calling effects() here also runs the queues, so a launch that did not wait for the
            // answer would be caught.
            EXPECT_TRUE(effects().isEmpty()) << "nothing opens before the answer";
            ui.answerAlert(0, c.answer);
        } else {
            EXPECT_TRUE(ui.alertRequests.isEmpty());
        }
        EXPECT_EQ(effects(), c.effects) << c.type << " " << c.contentVersion << " " << (c.force ? c.force : "-");
        if (c.effects == QStringList{s("update:7")}) {
            // The update restarts the download, then clears the launch context.
            EXPECT_TRUE(TestSupport::runMainUntil([&] { return bookshelf->launchBookID().isEmpty(); }));
        } else {
            // Also holds for a forced update that was turned down: the launch id remains although
            // nothing was opened.
            EXPECT_EQ(bookshelf->launchBookID(), s("7"));
        }
    }
}

TEST_F(DownloadFlow, NothingOpensWhileAnyProductWaitsForUnpackingOrAThemeDownloads)
{
    show(ScreenKind::Library);
    put(recordWith("true", "true", "true", "false"));
    // Product 8 stands in the way of product 7, which is itself ready to open.
    put(recordWith("true", "true", "false", "false"), s("8")); // downloaded, not unpacked
    bookshelf->bookShelfProductIDList().set({s("7"), s("8")});
    EXPECT_TRUE(bookshelf->isUnzippingRequiredForProducts({s("7"), s("8")}));
    // An empty list has nothing to wait for, and the id 9 in the next check has no record and so
    // does not count as pending.
    EXPECT_FALSE(bookshelf->isUnzippingRequiredForProducts({}));
    EXPECT_FALSE(bookshelf->isUnzippingRequiredForProducts({s("7"), s("9")}));

    launcher->tap(s("8")); // pending itself: ignored
    launcher->tap(s("7"));
    TestSupport::processMainQueue();
    // Exactly one alert after two taps: the tap on product 8 gave none, the tap on product 7 gave
    // this one.
    EXPECT_EQ(alertMessages(), QStringList{CustomLocalizedString("ID_UNZIPPING_IN_PROGRESS")});

    // Product 8 is now unpacked, which leaves the theme download as the only thing in the way.
    put(recordWith("true", "true", "true", "false"), s("8"));
    bookshelf->arrReaderThemesDownloading().set({s("theme-1")});
    launcher->tap(s("7"));
    TestSupport::processMainQueue();
    // The recorded alerts are not cleared in between, so 2 means one more than before.
    EXPECT_EQ(alertMessages().size(), 2);
    EXPECT_TRUE(calls.isEmpty());
    EXPECT_TRUE(ui.calls.filter(s("segue:")).isEmpty());
}

TEST_F(DownloadFlow, TapOnADownloadingProductCancelsItManually)
{
    ProductRecord record = recordWith("true", "false", "false", "true");
    put(record);
    bookshelf->arrBooksDownloading().set({s("7")});
    // List, counter and transfer are set up by hand to match a download that is under way.
    bookshelf->downloads().updateProductDownloadCounter(s("7"));
    queueTransfer();
    RecordingScreen *library = show(ScreenKind::Library);

    bookshelf->onClickProductThumbnail(s("7"), 0);
    // Checked before settle(), because the refused host would end the transfer on the next turn of
    // the main queue and the check would prove nothing.
    EXPECT_TRUE(downloads().queuedProductIds().isEmpty()) << "the transfer was stopped";
    EXPECT_TRUE(bookshelf->arrBooksDownloading().get().isEmpty());
    settle();
    EXPECT_EQ(flag(ProductRecordKeys::kIsProductDownloading), s("false"));
    EXPECT_EQ(flag(ProductRecordKeys::kIsDownloadCancelled), s("true"));
    EXPECT_EQ(flag(ProductRecordKeys::kIsProductDownloaded), s("false"));
    // The library is on top and shows the product, so it is told once to hide the progress.
    EXPECT_EQ(library->events, QStringList{s("hide:7")});
}

TEST_F(DownloadFlow, CancelTypesDecideWhatHappensToTheTransferAndTheCounter)
{
    // The manual type is recognised in all three spellings, but "AUTO" only in capitals: "auto"
    // keeps the counter. The automatic type leaves the transfer alone, since it reports one that
    // has already ended by itself.
    const struct
    {
        const char *type;
        bool stopped;
        bool counterDropped;
    } cases[] = {
        {"MANUAL", true, false}, {"manual", true, false}, {"Manual", true, false},
        {"AUTO", false, true},   {"auto", false, false},  {"INSUFFICIENT_MEMORY", true, false},
        {"OTHER", false, false},
    };
    for (const auto &c : cases) {
        put(recordWith("true", "false", "false", "true"));
        queueTransfer();
        bookshelf->dicProductDownloadCounter().set({{s("7"), s("7")}});
        bookshelf->downloads().cancelDownloadZipFile(s("7"), s(c.type));
        // Has to come before settle(): after it the transfer would be gone in each case, also
        // where the cancel did not stop it.
        EXPECT_EQ(downloads().operationForProduct(s("7")) == nullptr, c.stopped) << c.type;
        settle();
        EXPECT_EQ(!bookshelf->dicProductDownloadCounter().get().contains(s("7")), c.counterDropped) << c.type;
        // The flags change for every type in the table, even for the unknown "OTHER".
        EXPECT_EQ(flag(ProductRecordKeys::kIsProductDownloading), s("false")) << c.type;
        EXPECT_EQ(flag(ProductRecordKeys::kIsDownloadCancelled), s("true")) << c.type;
    }

    // Without a record nothing at all happens.
    queueTransfer(s("99"));
    bookshelf->downloads().cancelDownloadZipFile(s("99"), s("MANUAL"));
    // The transfer of product 99 is still there although the type was "MANUAL", so the missing
    // record stops the cancel before it reaches the queue.
    EXPECT_NE(downloads().operationForProduct(s("99")), nullptr);
    settle();
    EXPECT_FALSE(bookshelf->bookShelfProductsData().get().contains(s("99")));
}

// An automatic stop (a failure) that received nothing goes back to "no
// progress"; what was received, and every other cancel, keeps its progress.
TEST_F(DownloadFlow, AnAutomaticStopThatReceivedNothingForgetsItsEmptyProgress)
{
    // "-1" stands for no progress. The progress is compared as a number, so "0.000000" is reset
    // just like "0", while "0.4" is kept. The two other types leave even a "0" as it is.
    const struct
    {
        const char *type;
        const char *progress;
        const char *kept;
    } cases[] = {
        {"AUTO", "0", "-1"},  {"AUTO", "0.000000", "-1"}, {"AUTO", "0.4", "0.4"},
        {"AUTO", "-1", "-1"}, {"MANUAL", "0", "0"},       {"INSUFFICIENT_MEMORY", "0", "0"},
    };
    for (const auto &c : cases) {
        ProductRecord record = recordWith("true", "false", "false", "true");
        record.insert(s(ProductRecordKeys::kProductProgess), s(c.progress));
        put(record);
        bookshelf->downloads().cancelDownloadZipFile(s("7"), s(c.type));
        settle();
        EXPECT_EQ(flag(ProductRecordKeys::kProductProgess), s(c.kept)) << c.type << " " << c.progress;
    }
}

TEST_F(DownloadFlow, ACancelAfterTheShelfWasEmptiedDoesNotPutTheRecordBack)
{
    put(recordWith("true", "false", "false", "true"));
    bookshelf->downloads().cancelDownloadZipFile(s("7"), s("MANUAL"));
    bookshelf->bookShelfProductsData().set({}); // the sign-out reset empties the shelf
    // The steps queued by the cancel run only now, against an empty shelf. If they wrote back a
    // copy taken earlier, product 7 would reappear after the sign-out.
    settle();
    EXPECT_TRUE(bookshelf->bookShelfProductsData().get().isEmpty());
}

TEST_F(DownloadFlow, FinishMarksTheRecordAndHandsOnlyZipPackagesToUnpacking)
{
    // As at the start of a download, any text in the folder key means a single file, and an empty
    // text or no key means a package to unpack.
    const struct
    {
        QVariant folder;
        bool singleFile;
    } cases[] = {{QVariant(), false}, {s(""), false}, {s("false"), true}, {s("true"), true}};
    for (const auto &c : cases) {
        // Each case gets a fresh detail screen, so its list of events starts empty.
        PresentationStack::shared().clear();
        RecordingScreen *detail = show(ScreenKind::ProductDetail, s("7"));
        // The unpacked folder of the previous case would make unpacked() true too early, so it is
        // removed before the new package is written.
        removeProductFiles();
        writePackage();
        ProductRecord record = recordWith("true", "false", "false", "true");
        record.insert(s("ContentVersion"), s("5"));
        // A mark left from an earlier cancelled attempt; finishing has to clear it.
        record.insert(s("isDownloadCancelled"), s("true"));
        if (c.folder.isValid())
            record.insert(s("folder"), c.folder);
        put(record);
        bookshelf->downloads().finishedDownloadZipFile(s("7"));
        using namespace ProductRecordKeys;
        // Downloading stays "true" after the end. Together with downloaded "true" it forms the
        // pair that a tap needs in order to open the product.
        EXPECT_EQ(flag(kIsProductDownloading), s("true"));
        EXPECT_EQ(flag(kIsProductDownloaded), s("true"));
        EXPECT_EQ(flag(kIsDownloadCancelled), s("false"));
        EXPECT_EQ(flag(kProductProgess), s("1.0"));
        // The version from the record is copied, so that a later change of ContentVersion shows up
        // as an update when the product is opened.
        EXPECT_EQ(flag(kNewContentVersion), s("5"));
        // A single file needs no unpacking and can be opened at once. A package stays marked as
        // not extracted and archived until the unpacking is done.
        EXPECT_EQ(flag(kIsProductExtracted), s(c.singleFile ? "true" : "false"));
        EXPECT_EQ(flag(kIsArchived), s(c.singleFile ? "false" : "true"));
        if (c.singleFile) {
            settleUnpacking();
            EXPECT_TRUE(QFileInfo::exists(packagePath())) << "a single file is never unpacked";
            EXPECT_EQ(detail->events, QStringList{s("finished")});
        } else {
            EXPECT_TRUE(waitUntilUnpacked());
            EXPECT_EQ(flag(kIsArchived), s("false"));
            // Only the first event is compared, since the unpacking may add others after it.
            // value(0) gives an empty text if there are none, so the check fails without an
            // out-of-range access.
            EXPECT_EQ(detail->events.value(0), s("finished"))
                << "the screen hears of the download before the unpacking";
        }
    }
    removeProductFiles();
}

TEST_F(DownloadFlow, SizeMapCounterAndSavedSize)
{
    // The first size reported for a product is kept, and the later 2000 is ignored.
    bookshelf->downloads().updateSizeOfDownloadingProduct(s("7"), 1000);
    bookshelf->downloads().updateSizeOfDownloadingProduct(s("7"), 2000);
    EXPECT_EQ(bookshelf->dicTotalSizeOfDownloadingProduct().get().value(s("7")), 1000);
    // Removing twice must do no harm, as the size may already be gone when a transfer ends.
    bookshelf->downloads().removeSizeOfDownloadingProduct(s("7"));
    bookshelf->downloads().removeSizeOfDownloadingProduct(s("7"));
    EXPECT_TRUE(bookshelf->dicTotalSizeOfDownloadingProduct().get().isEmpty());

    // Counting the same product twice leaves one entry, because the counter holds ids and not
    // numbers of attempts.
    bookshelf->downloads().updateProductDownloadCounter(s("7"));
    bookshelf->downloads().updateProductDownloadCounter(s("7"));
    EXPECT_EQ(bookshelf->dicProductDownloadCounter().get().size(), 1);
    bookshelf->downloads().removeProductDownloadCounter(s("7"));
    EXPECT_TRUE(bookshelf->dicProductDownloadCounter().get().isEmpty());

    put(recordWith("true", "false", "false", "true"));
    // The size is too large for 32 bits, so a narrower type on the way to the stored text would
    // change it.
    bookshelf->downloads().saveDownloadSize(123456789012LL, s("7"));
    bookshelf->downloads().saveDownloadSize(5, s("99")); // no record: nothing
    EXPECT_EQ(flag(ProductRecordKeys::kTotalSize), s("123456789012"));
    EXPECT_FALSE(bookshelf->bookShelfProductsData().get().contains(s("99")));
}

TEST_F(DownloadFlow, DiskRuleCountsEveryQueuedDownload)
{
    // Builds a record with just the two values the rule reads; a null pointer leaves a key out.
    auto sized = [](const char *totalSize, const char *progress) {
        ProductRecord record;
        if (totalSize)
            record.insert(s("totalSize"), s(totalSize));
        if (progress)
            record.insert(s("productProgess"), s(progress));
        return record;
    };
    // The figures fit a fixed reserve of 10485760 plus, for each product, its size times (1 -
    // progress) and 1.5 times its size. With 1000000 bytes at "0.5" that is 500000 + 1500000 +
    // 10485760 = 12485760. A progress of "-1" goes into the formula as it is and gives 3.5 times
    // the size. At "0.3" the result is one byte below the exact 12685760. The reserve is counted
    // once for two products, and not at all when no size is known.
    const struct
    {
        QList<ProductRecord> records;
        qint64 bytes;
    } cases[] = {
        {{}, 0},
        {{sized("1000000", "-1")}, 13985760},
        {{sized("1000000", "0.5")}, 12485760},
        {{sized("1000000", "1.0")}, 11985760},
        {{sized("1000000", "0.3")}, 12685759},
        {{sized("1000000", "-1"), sized("2000000", "0.25")}, 18485760},
        {{sized("null", "0.5")}, 0},
        {{sized(nullptr, nullptr)}, 0},
        {{sized(" 1000000abc", nullptr)}, 12985760},
    };
    for (const auto &c : cases)
        EXPECT_EQ(BookshelfDownloads::minimumSpaceRequired(c.records), c.bytes) << c.records.size();

    // The live queue: every queued product counts, one without a record 0.
    EXPECT_EQ(bookshelf->downloads().getMinimumSpaceRequiredForDownload(), 0);
    put(sized("1000000", "-1"), s("7"));
    put(sized("2000000", "0.25"), s("8"));
    // Product 55 has no record on the shelf and must neither add bytes nor stop the sum.
    for (const char *id : {"7", "8", "55"})
        queueTransfer(s(id));
    // 3500000 is 3.5 times the size of product 7, and 4500000 is 2.25 times that of product 8,
    // which has a quarter of it already. The reserve is added once.
    EXPECT_EQ(bookshelf->downloads().getMinimumSpaceRequiredForDownload(), 3500000 + 4500000 + 10485760);
}

TEST_F(DownloadFlow, EventsReachOnlyTheScreenOnTopThatShowsTheProduct)
{
    put(recordWith("true", "false", "false", "true"));
    RecordingScreen *library = show(ScreenKind::Library);
    // The folder screen covers the library, so the library must hear nothing although it would
    // show the product too.
    RecordingScreen *folder = show(ScreenKind::Folder);
    bookshelf->downloads().updateProgressBar(0.25f, s("7"));
    settle();
    EXPECT_TRUE(library->events.isEmpty());
    EXPECT_EQ(folder->events, QStringList{s("progress:7:0.25")});
    // The record keeps six decimals, while the recording screen writes two.
    EXPECT_EQ(flag(ProductRecordKeys::kProductProgess), s("0.250000"));

    // A preprocessing message does not refresh the folder screen.
    bookshelf->downloads().showPreprocessingMessage(s("Preparing"), s("7"), true);
    settle();
    // Still the one progress event from before.
    EXPECT_EQ(folder->events.size(), 1);

    // A detail screen shows one product. This one shows product 8, so the three events for product
    // 7 that follow must not reach it.
    RecordingScreen *other = show(ScreenKind::ProductDetail, s("8"));
    bookshelf->downloads().updateProgressBar(0.5f, s("7"));
    bookshelf->downloads().showPreprocessingMessage(s("Preparing"), s("7"), true);
    bookshelf->downloads().cancelDownloadZipFile(s("7"), s("AUTO"));
    settle();
    EXPECT_TRUE(other->events.isEmpty());

    RecordingScreen *same = show(ScreenKind::ProductDetail, s("7"));
    bookshelf->downloads().updateProgressBar(1.0f, s("7"));
    bookshelf->downloads().showPreprocessingMessage(QString(), s("7"), false);
    bookshelf->downloads().cancelDownloadZipFile(s("7"), s("AUTO"));
    settle();
    // The detail screen is told about a message with "manage", whereas the library gets a
    // "message" event for the product. The list also shows that the events dropped while product 8
    // was on top are not delivered later.
    EXPECT_EQ(same->events, (QStringList{s("progress:7:1.00"), s("manage"), s("hide:7")}));
    EXPECT_EQ(flag(ProductRecordKeys::kProductProgess), s("1.000000"));

    // Tiles: only a product in the top grid's list.
    PresentationStack::shared().clear();
    RecordingScreen *grid = show(ScreenKind::Library);
    // Product 7 is at index 1 of this list, hence the event "cell:1:7". Product 9 is not in it, so
    // the event is refused.
    grid->products = {s("5"), s("7")};
    EXPECT_TRUE(BookshelfScreens::sendToTile(s("7")));
    EXPECT_FALSE(BookshelfScreens::sendToTile(s("9")));
    EXPECT_EQ(grid->events, QStringList{s("cell:1:7")});

    // A screen that is not a bookshelf screen drops the event.
    PresentationStack::shared().clear();
    // A plain QObject cannot take bookshelf events. Sending to it has to return false without
    // calling the function.
    PresentationStack::shared().append(new QObject(&screens));
    EXPECT_FALSE(BookshelfScreens::sendNow(BookshelfScreens::All, s("7"), [](BookshelfScreenEvents &, ScreenKind) {}));
}

TEST_F(DownloadFlow, ProgressAndMessagesKeepTheirStore)
{
    RecordingScreen *library = show(ScreenKind::Library);
    // Without a record the progress is neither stored nor shown, and no record is created for the
    // id.
    bookshelf->downloads().updateProgressBar(0.5f, s("99")); // no record: nothing
    settle();
    EXPECT_TRUE(library->events.isEmpty());
    EXPECT_TRUE(bookshelf->bookShelfProductsData().get().isEmpty());

    put(recordWith("true", "false", "false", "true"));
    // 1.7 is above the range and is stored as the full 1.0.
    bookshelf->downloads().updateProgressBar(1.7f, s("7")); // clamped
    settle();
    EXPECT_EQ(flag(ProductRecordKeys::kProductProgess), s("1.000000"));

    bookshelf->downloads().showPreprocessingMessage(s("one"), s("7"), true);
    bookshelf->downloads().showPreprocessingMessage(s("two"), s("7"), false);
    // Product 8 has no record, but its message is stored all the same; the check of the keys below
    // relies on that.
    bookshelf->downloads().showPreprocessingMessage(s("first"), s("8"), true);
    settle();
    auto messages = bookshelf->dicPreprocessingMessage().get();
    // The second message replaces the first, and the animation mark is kept as the text "0" or
    // "1".
    EXPECT_EQ(messages.value(s("7")), (QVariantMap{{s("message"), s("two")}, {s("shouldAnimate"), s("0")}}));
    EXPECT_EQ(library->events.count(s("message:7")), 2);

    // An id that is not valid rewrites every entry and refreshes nothing.
    library->events.clear();
    // Both the text "null" and a null string count as ids that are not valid.
    for (const QString &id : {s("null"), QString()})
        bookshelf->downloads().showPreprocessingMessage(s("all"), id, true);
    settle();
    messages = bookshelf->dicPreprocessingMessage().get();
    // The keys are the same as before: the loop changed the two entries and did not add one under
    // "null".
    EXPECT_EQ(messages.keys(), (QStringList{s("7"), s("8")}));
    EXPECT_EQ(messages.value(s("8")).value(s("message")), s("all"));
    EXPECT_TRUE(library->events.isEmpty());

    // An empty message removes the entry, and the screen is still told, so that it can take the
    // old text away.
    bookshelf->downloads().showPreprocessingMessage(QString(), s("7"), false);
    settle();
    EXPECT_FALSE(bookshelf->dicPreprocessingMessage().get().contains(s("7")));
    EXPECT_EQ(library->events, QStringList{s("message:7")});

    // At start-up every product downloaded and never unpacked shows the stage-1 text.
    bookshelf->dicPreprocessingMessage().set({});
    put(recordWith("true", "true", "false", "true"), s("1"));
    put(recordWith("true", "true", "true", "false"), s("2"));
    put(recordWith("false", "false", "false", "true"), s("3"));
    // Product 4 is in the list but has no record. Of the others only product 1 is downloaded and
    // not extracted; product 2 is unpacked already and product 3 was not downloaded.
    bookshelf->bookShelfProductIDList().set({s("1"), s("2"), s("3"), s("4")});
    bookshelf->downloads().setPreprocessMessagesOnAppLaunch();
    settle();
    messages = bookshelf->dicPreprocessingMessage().get();
    EXPECT_EQ(messages.keys(), QStringList{s("1")});
    EXPECT_EQ(messages.value(s("1")).value(s("message")), CustomLocalizedString("ID_PREPROCESSING_MESSAGE_STAGE1"));
    EXPECT_EQ(messages.value(s("1")).value(s("shouldAnimate")), s("1"));
}

TEST_F(DownloadFlow, EndsOfATransfer)
{
    using namespace ProductDownloadCompletion;
    // The transfer's target: the product's package in the content folder.
    const QString target = packagePath();
    // Called inside a case's end step, because the loop removes the product's files just before
    // that step.
    auto withFile = [&] { writePackage(); };
    int retries = 0;
    // Grants three retries: the counter goes 1, 2, 3 and the fourth request is refused.
    auto retry = [&] { return ++retries <= 3; };
    // The calls column tells whether the package was unpacked, and alert holds the exact text. The
    // number in an alert is the HTTP status if that was the trouble, 105 if there was no reply,
    // and the error code if the body broke off after a 200.
    const struct
    {
        const char *name;
        std::function<void()> end;
        bool offline;
        QStringList calls;
        QString alert; // empty: none
        bool downloaded;
    } cases[] = {
        {"200 with file",
         [&] {
             withFile();
             downloadRequestOperationFinished({s("7"), 0, 200, target, s("cdn")});
         },
         false,
         {s("unzip:7")},
         QString(),
         true},
        {"206 with file",
         [&] {
             withFile();
             downloadRequestOperationFinished({s("7"), 0, 206, target, s("cdn")});
         },
         false,
         {s("unzip:7")},
         QString(),
         true},
        {"200 without file",
         [&] {
             // The status is fine but no package was left at the target, so this counts as content
             // not found and not as a finished download.
             downloadRequestOperationFinished({s("7"), 0, 200, target, s("cdn")});
         },
         false,
         {},
         CustomLocalizedString("ID_CONTENT_NOT_FOUND_MSG_TEACHER"),
         false},
        {"204",
         [&] {
             downloadRequestOperationFinished({s("7"), 0, 204, target, s("cdn")});
         },
         false,
         {},
         s("COD 204: ") + CustomLocalizedString("ID_PRODUCT_DOWNLOAD_ERROR").arg(s("Tides")),
         false},
        {"500",
         [&] {
             failureCallback({s("7"), 0, 500, target, s("cdn")}, -1011, retry);
         },
         false,
         {},
         s("COD 500: ") + CustomLocalizedString("ID_PRODUCT_DOWNLOAD_ERROR").arg(s("Tides")),
         false},
        {"no reply",
         [&] {
             failureCallback({s("7"), 0, 0, target, s("cdn")}, -1004, retry);
         },
         false,
         {},
         s("COD 105: ") + CustomLocalizedString("ID_PRODUCT_DOWNLOAD_ERROR").arg(s("Tides")),
         false},
        {"disk full",
         [&] {
             // The error code decides here, not the 200: the user gets the message about space
             // instead of a numbered error.
             failureCallback({s("7"), 0, 200, target, s("cdn")}, 640, retry);
         },
         false,
         {},
         s("Tides : ") + CustomLocalizedString("ID_ENOUGH_MEMORY_MSG"),
         false},
        {"302 retried",
         [&] {
             failureCallback({s("7"), 0, 302, target, s("cdn")}, -1011, retry);
         },
         false,
         {},
         QString(),
         false},
        {"302 to a host off the list: refused again, so not retried",
         [&] {
             failureCallback({s("7"), 0, 302, target, s("cdn")}, -1050, retry);
         },
         false,
         {},
         s("COD 302: ") + CustomLocalizedString("ID_PRODUCT_DOWNLOAD_ERROR").arg(s("Tides")),
         false},
        {"body cut after a 200",
         [&] {
             failureCallback({s("7"), 0, 200, target, s("cdn")}, -1005, retry);
         },
         false,
         {},
         s("COD -1005: ") + CustomLocalizedString("ID_PRODUCT_DOWNLOAD_ERROR").arg(s("Tides")),
         false},
        {"302 offline",
         [&] {
             // Offline is looked at before the retry, so even a 302 that could be repeated ends
             // with the message about the connection.
             failureCallback({s("7"), 0, 302, target, s("cdn")}, -1011, retry);
         },
         true,
         {},
         CustomLocalizedString("ID_DEVICE_ACCESS_LIVE_INTERNET_MSG"),
         false},
        {"516 with a file in the way",
         [&] {
             // The file in the way does not count as a finished download, although the status is
             // 200.
             withFile();
             failureCallback({s("7"), 0, 200, target, s("cdn")}, 516, retry);
         },
         false,
         {},
         CustomLocalizedString("ID_CONTENT_NOT_FOUND_MSG_TEACHER"),
         false},
    };
    for (const auto &c : cases) {
        ui.alertRequests.clear();
        removeProductFiles();
        // Each case starts with all three retries unused.
        retries = 0;
        Reachability::setForcedOffline(c.offline);
        put(recordWith("true", "false", "false", "true"));
        // List, counter and size are filled as for a running transfer, so the checks below can
        // show that its end clears them.
        bookshelf->arrBooksDownloading().set({s("7")});
        bookshelf->dicProductDownloadCounter().set({{s("7"), s("7")}});
        bookshelf->downloads().updateSizeOfDownloadingProduct(s("7"), 100);
        c.end();
        // Content not found: the product is archived a second later.
        if (!bookshelf->arrArchiveEBooks().get().isEmpty()) {
            EXPECT_TRUE(TestSupport::runMainUntil([&] { return bookshelf->arrArchiveEBooks().get().isEmpty(); }, 10000))
                << c.name;
            // The archiving continues on the operations queue after the list is empty, so that
            // work is awaited before the record is read.
            Queues::shared().operationsQueue().drain();
        }
        settle();
        if (c.calls.isEmpty()) {
            // These cases expect no unpacking, but the queues are still run to the end so that an
            // unwanted one would be noticed.
            settleUnpacking();
        } else {
            EXPECT_TRUE(waitUntilUnpacked()) << c.name;
        }
        EXPECT_EQ(unpacked() ? QStringList{s("unzip:7")} : QStringList(), c.calls) << c.name;
        const QStringList alerts = alertMessages();
        EXPECT_EQ(alerts.size(), c.alert.isEmpty() ? 0 : 1) << c.name << " " << alerts.join(s(" | ")).toStdString();
        // Guards first(), which must not be called on an empty list when the count check above has
        // failed.
        if (!c.alert.isEmpty() && !alerts.isEmpty()) {
            EXPECT_EQ(alerts.first(), c.alert) << c.name;
        }
        EXPECT_EQ(flag(ProductRecordKeys::kIsProductDownloaded), s(c.downloaded ? "true" : "false")) << c.name;
        // Size and counter are dropped at the end of every case, including the one that is
        // retried.
        EXPECT_FALSE(bookshelf->dicTotalSizeOfDownloadingProduct().get().contains(s("7"))) << c.name;
        EXPECT_FALSE(bookshelf->dicProductDownloadCounter().get().contains(s("7"))) << c.name;
        const bool retried = QString::fromUtf8(c.name) == s("302 retried");
        // Only the retried product stays in the list of running downloads.
        EXPECT_EQ(bookshelf->arrBooksDownloading().get().contains(s("7")), retried) << c.name;
        // A retried product is still downloading, and a finished one keeps the flag at "true".
        // Both are left out of this check.
        if (!retried && !c.downloaded) {
            EXPECT_EQ(flag(ProductRecordKeys::kIsProductDownloading), s("false")) << c.name;
        }
    }
    Reachability::setForcedOffline(false);

    // A fourth 302 in a row is not retried: its alert names the status.
    ui.alertRequests.clear();
    // With the counter at 3 the next request makes it 4, which the retry function refuses.
    retries = 3;
    put(recordWith("true", "false", "false", "true"));
    failureCallback({s("7"), 3, 302, target, s("cdn")}, -1011, retry);
    settle();
    EXPECT_EQ(alertMessages(),
              QStringList{s("COD 302: ") + CustomLocalizedString("ID_PRODUCT_DOWNLOAD_ERROR").arg(s("Tides"))});
}

TEST_F(DownloadFlow, AFullDiskKeepsThePartialOnlyWhileTheRestFits)
{
    using namespace ProductDownloadCompletion;
    // The destructor takes the test probe out again when the test ends, also after a failed
    // ASSERT. The probe reads a local variable of this test and must not stay installed.
    struct RestoreProbe
    {
        ~RestoreProbe() { Device::setFreeSpaceProbeForTesting({}); }
    } restore;
    // Read by the probe at each call, so a case sets its free space by assigning here. An empty
    // optional stands for a disk that cannot be asked.
    std::optional<qint64> freeBytes;
    Device::setFreeSpaceProbeForTesting([&](const QString &) { return freeBytes; });
    QTemporaryDir folder;
    const QString partial = folder.filePath(s("Caches7"));
    // The validator file belongs to the partial and has to share its fate.
    const QString validator = partial + s(".validator");
    auto write = [](const QString &path, const QByteArray &bytes) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    };
    // With a total of 1000 and 400 bytes saved, 600 are still to come: exactly 600 free keeps the
    // partial and 599 removes it. Without a known size the rest cannot be worked out, so the
    // partial goes even with plenty of room. If the free space cannot be read, it is kept.
    const struct
    {
        const char *name;
        const char *totalSize;
        std::optional<qint64> free;
        bool kept;
    } cases[] = {
        {"the rest fits", "1000", 600, true}, // 400 bytes saved, 600 to come
        {"the rest does not fit", "1000", 599, false},
        {"no size known", "null", 1000000, false},
        {"free space unreadable", "1000", std::nullopt, true},
    };
    for (const auto &c : cases) {
        ui.alertRequests.clear();
        // Both files are written again for each case, since the previous one may have removed
        // them.
        write(partial, QByteArray(400, 'p'));
        write(validator, "\"v1\"");
        ProductRecord record = recordWith("true", "false", "false", "true");
        record.insert(s(ProductRecordKeys::kTotalSize), s(c.totalSize));
        put(record);
        freeBytes = c.free;
        // The last member of the transfer names the partial file that the decision is about. The
        // retry function refuses, so a retry cannot take the place of the alert.
        failureCallback({s("7"), 0, 200, folder.filePath(s("7.zip")), s("cdn"), partial}, 640, [] { return false; });
        settle();
        EXPECT_EQ(QFileInfo::exists(partial), c.kept) << c.name;
        EXPECT_EQ(QFileInfo::exists(validator), c.kept) << c.name;
        // The user gets the same message whether or not the partial was kept.
        EXPECT_EQ(alertMessages(), QStringList{s("Tides : ") + CustomLocalizedString("ID_ENOUGH_MEMORY_MSG")})
            << c.name;
        EXPECT_EQ(flag(ProductRecordKeys::kIsProductDownloading), s("false")) << c.name;
    }
}

TEST_F(DownloadFlow, ReportBodyAndAddress)
{
    SessionState::shared().setDeviceUniqueID(s("dev-1"));
    // Without an embedded app id the report falls back to the app id of the web services, "app-9".
    SessionState::shared().setStrEmbeddedAppID(QString());
    WebServices::singletonInstance()->strAppID().set(s("app-9"));
    WebServices::singletonInstance()->strTenantID().set(s("demo school"));
    BookDownloadCompletionServices report;

    const QJsonObject noToken =
        QJsonDocument::fromJson(*report.preparePOSTDataForProductDownloadCompletion(s("7"))).object();
    // The whole object is compared, so this also shows that no token key is sent when the session
    // has no token.
    EXPECT_EQ(noToken.value(s("object")).toObject().toVariantMap(), (QVariantMap{{s("downloadStatus"), s("COMPLETED")},
                                                                                 {s("deviceType"), s("mac")},
                                                                                 {s("appId"), s("app-9")},
                                                                                 {s("productId"), s("7")},
                                                                                 {s("uuid"), s("dev-1")},
                                                                                 {s("tenantName"), s("demo school")}}));

    SessionState::shared().setStrEmbeddedAppID(s("embedded"));
    SessionState::shared().setStrToken(s("tok+en/1"));
    const QVariantMap withToken = QJsonDocument::fromJson(*report.preparePOSTDataForProductDownloadCompletion(s("7")))
                                      .object()
                                      .value(s("object"))
                                      .toObject()
                                      .toVariantMap();
    // The six values from before plus the token.
    EXPECT_EQ(withToken.size(), 7);
    // The + and / stay as they are, because the token travels in a JSON body and not in a query.
    EXPECT_EQ(withToken.value(s("token")), s("tok+en/1"));
    // The embedded app id takes precedence over "app-9", which is still set.
    EXPECT_EQ(withToken.value(s("appId")), s("embedded"));

    const HttpRequest request = BookDownloadCompletionServices::request("{}");
    EXPECT_EQ(request.method, QByteArray("POST"));
    // Host and port come from the configuration host chosen in SetUp.
    EXPECT_EQ(request.url.toString(), s("https://127.0.0.1:9/services/catalog/downloadContentStatus.json"));
    EXPECT_EQ(request.timeoutMs, 30000);

    // Judged by the body alone: a refused status with an accepting body still counts.
    ServiceResponseInformation reply{QByteArray(R"({"productServiceResponse":{"code":200}})"), URLResponse{500, {}},
                                     std::nullopt};
    EXPECT_TRUE(BookDownloadCompletionServices::isAccepted(reply));
    // The code comes as text this time and has to be read as the number 500.
    reply.data = R"({"productServiceResponse":{"code":"500"}})";
    EXPECT_EQ(BookDownloadCompletionServices::isAccepted(reply).code(), 500);
    // Valid JSON of the wrong shape is reported differently from a reply without any data, which
    // follows.
    reply.data = "[]";
    EXPECT_EQ(BookDownloadCompletionServices::isAccepted(reply).code(), ServiceResponseCodeInvalidReply);
    reply.data.reset();
    EXPECT_EQ(BookDownloadCompletionServices::isAccepted(reply).code(), ServiceResponseCodeNoData);
}

TEST_F(DownloadFlow, MetadataReplyFillsTheRecordAndQueuesThePackage)
{
    bookshelf->dicProductDownloadCounter().set({{s("7"), s("7")}});
    put(recordWith("true", "false", "false", "true"));
    // Two details are sent, and only the first may be used: version 4 and not 9. Its numbers have
    // to arrive in the record as text.
    const QVariant reply = QJsonDocument::fromJson(R"({"productdetail": [
        {"contentVersion": 4, "forceUpdate": "true", "readerThemeId": 12, "launchToolId": "", "downloadPath": "x"},
        {"contentVersion": 9}]})")
                               .toVariant();
    bookshelf->downloads().metadataReplyReceived(s("7"), reply);
    const ProductRecord record = get();
    EXPECT_EQ(record.value(s("ContentVersion")), s("4"));
    EXPECT_EQ(record.value(s("ForceUpdate")), s("true"));
    EXPECT_EQ(record.value(s("readerThemeId")), s("12"));
    // Fields the reply does not contain are stored as empty texts, so an old value cannot remain.
    EXPECT_EQ(record.value(s("readerThemeVersion")), s(""));
    EXPECT_EQ(record.value(s("thumbnailVersion")), s(""));
    EXPECT_EQ(record.value(s("launchToolId")), s(""));
    EXPECT_EQ(record.value(s("launchToolType")), s(""));
    // The package is requested from the address already in the record; the "x" in the reply is not
    // used.
    EXPECT_TRUE(queuedAddress().startsWith(s("https://cdn.example/packages/7.zip?productid=7&")))
        << queuedAddress().toStdString();
    EXPECT_EQ(bookshelf->arrBooksDownloading().get(), QStringList{s("7")});
    // Lets the refused transfer end, so that the failures below start with an empty queue.
    settle();

    // Unusable replies and failures end in "AUTO"; only a cancelled request is silent.
    const struct
    {
        // An empty list and a reply that is an array both lead to the message with 103. A failed
        // request gives "COD 0", and -999, the cancelled request, shows nothing.
        const char *name;
        std::function<void()> end;
        QString alert;
    } failures[] = {
        {"empty list",
         [&] {
             bookshelf->downloads().metadataReplyReceived(s("7"), QVariantMap{{s("productdetail"), QVariantList()}});
         },
         CustomLocalizedString("ID_PRODUCT_DOWNLOAD_ERROR_UNKNOWN").arg(s("103"), s("Tides"))},
        {"array", [&] { bookshelf->downloads().metadataReplyReceived(s("7"), QVariantList{QVariantMap()}); },
         CustomLocalizedString("ID_PRODUCT_DOWNLOAD_ERROR_UNKNOWN").arg(s("103"), s("Tides"))},
        {"500", [&] { bookshelf->downloads().metadataRequestFailed(s("7"), -1011); },
         s("COD 0: ") + CustomLocalizedString("ID_NO_INFO_RECEIVE_FROM_SERVER_MSG")},
        {"cancelled", [&] { bookshelf->downloads().metadataRequestFailed(s("7"), -999); }, QString()},
    };
    for (const auto &f : failures) {
        ui.alertRequests.clear();
        put(recordWith("true", "false", "false", "true"));
        bookshelf->dicProductDownloadCounter().set({{s("7"), s("7")}});
        f.end();
        // Read before settle(), which would itself remove a transfer queued by mistake.
        EXPECT_TRUE(downloads().queuedProductIds().isEmpty()) << f.name;
        settle();
        EXPECT_EQ(alertMessages(), f.alert.isEmpty() ? QStringList() : QStringList{f.alert}) << f.name;
        // Holds for the silent cancelled request too: without an alert the product must still stop
        // looking busy.
        EXPECT_EQ(flag(ProductRecordKeys::kIsProductDownloading), s("false")) << f.name;
        EXPECT_FALSE(bookshelf->dicProductDownloadCounter().get().contains(s("7"))) << f.name;
    }

    // A reply for a product that has left the shelf is dropped.
    bookshelf->bookShelfProductsData().set({});
    // The same reply that was accepted above. This time it may neither queue a package nor create
    // the record again.
    bookshelf->downloads().metadataReplyReceived(s("7"), reply);
    EXPECT_TRUE(downloads().queuedProductIds().isEmpty());
    EXPECT_TRUE(bookshelf->bookShelfProductsData().get().isEmpty());
}
