// A click on a product that is not downloaded fetches its metadata from the
// demo catalogue, then its package; unusable or failed replies end in the
// automatic cancel with their alert, a cancelled request silently.
#include "DownloadFlowFixture.h"
#include "support/TestText.h"
#include "support/TestThreadDatabase.h"

#include "DemoCatalogue.h"
#include "core/bookshelf/ProductCatalogueServices.h"
#include "core/bookshelf/ProductDownloadServices.h"
#include "core/productdb/DatabaseConnect.h"
#include "core/util/LocalizedStrings.h"

namespace {

// Faults, request counts and the last query are all looked up by this path, so it has to match the
// path the app requests.
const QString kDetailsPath = QStringLiteral("/services/catalog/productdetaillist.json");

// The tests start from a click, or from the download call itself, and then read the shelf's
// record, its counter and queue, the server's request counts and the alerts raised.
class MetadataRequest : public DownloadFlowFixture
{
protected:
    void SetUp() override
    {
        DownloadFlowFixture::SetUp();
        DemoCatalogue::setSize(demo.server(), 20, {});
        SessionState::shared().setStrToken(s("demo-token"));
    }
    // Puts the product on the shelf and overwrites three version fields with "old". A stored reply
    // replaces them, while a failed, cancelled or skipped request leaves "old" behind, which is
    // how the tests tell the two apart.
    void addProduct(const QString &id)
    {
        addCatalogueProduct(id);
        // What the server says now differs from what the catalogue said.
        ProductRecord r = record(id);
        for (const char *key : {"ContentVersion", "ForceUpdate", "thumbnailVersion"})
            r.insert(s(key), s("old"));
        // record() returns a copy, so the changed record has to be inserted again to take effect.
        bookshelf->bookShelfProductsData().modify([&](auto &records) { records.insert(id, r); });
    }
    ProductRecord record(const QString &id) { return bookshelf->bookShelfProductsData().get().value(id); }
    QString flag(const QString &id, const char *key) { return ProductRecords::text(record(id), key); }
    // Builds the request for this single product afresh and looks for a task with the same fully
    // encoded address. It finds the running request only as long as both builds give the same
    // address, so the token and other request inputs must not change in between.
    bool metadataRunning(const QString &id)
    {
        const HttpRequest request = ProductCatalogueServices::productCatalogueServiceRequestForProducts({id});
        return !bookshelf->httpSessionManager()->tasksWithAddress(request.url.toString(QUrl::FullyEncoded)).isEmpty();
    }
};

} // namespace

TEST_F(MetadataRequest, AReplyIsStoredAndThePackageQueuedFromTheRecordsPath)
{
    const QString id = s("101");
    addProduct(id);
    bookshelf->onClickProductThumbnail(id, 4);
    // The click registers the product in the counter at once, but the package joins the
    // downloading list only after the metadata reply. Checking both before the main loop runs
    // fixes that order.
    EXPECT_TRUE(bookshelf->dicProductDownloadCounter().get().contains(id));
    EXPECT_FALSE(bookshelf->arrBooksDownloading().get().contains(id));
    ASSERT_TRUE(TestSupport::runMainUntil([&] { return bookshelf->arrBooksDownloading().get().contains(id); }));
    // The package comes from the record's own address, not from the reply.
    const ProductDownloadOperation *operation = ProductDownloadServices::sharedInstance().operationForProduct(id);
    // The operation is looked up as soon as the id is listed, while the transfer is still under
    // way. Once it ends the lookup gives null, so the pointer is read here and not kept for later.
    ASSERT_NE(operation, nullptr);
    EXPECT_EQ(operation->request().url.path(), s("/packages/101.zip"));
    EXPECT_EQ(demo->lastQuery(kDetailsPath).value(s("productids")), id);

    const QJsonObject entry = *DemoCatalogue::entry(demo.server(), id);
    EXPECT_EQ(flag(id, "ContentVersion"), entry.value(s("contentVersion")).toString());
    EXPECT_EQ(flag(id, "ForceUpdate"), entry.value(s("forceUpdate")).toString());
    EXPECT_EQ(flag(id, "thumbnailVersion"), entry.value(s("thumbnailVersion")).toString());
    EXPECT_EQ(flag(id, "readerThemeId"), entry.value(s("readerThemeId")).toString());
    EXPECT_EQ(flag(id, "launchToolId"), s(""));
    EXPECT_EQ(flag(id, "isProductDownloading"), s("true"));

    ASSERT_TRUE(TestSupport::runMainUntil([&] { return isUnpacked(id); }, 15000));
    // Pending work has to finish before the row is read, or the row could still lack the last
    // update.
    settleQueues();
    // The record in memory and the database row are separate; this proves that the reply's version
    // and the downloaded flag reached the row too.
    const QVariantMap row =
        onTestThread([&] { return DatabaseConnect::getProductsDataFromProductTableForProduct(id); });
    EXPECT_EQ(row.value(s("ContentVersion")), entry.value(s("contentVersion")).toString());
    EXPECT_EQ(row.value(s("isProductDownloaded")), s("true"));
    EXPECT_TRUE(ui.alertRequests.isEmpty());
}

// Each case takes a different product and a different broken reply. The three replies without a
// usable list give the text with code 103, and the HTTP error gives the "COD 0" text.
TEST_F(MetadataRequest, UnusableAndFailedRepliesEndInTheAutomaticCancel)
{
    // Presets the metadata path, so that a case states just what is wrong with its reply.
    auto fault = [](const std::function<void(DemoFault &)> &set) {
        DemoFault f;
        f.path = kDetailsPath;
        set(f);
        return f;
    };
    auto unknown = [](const QString &title) {
        return CustomLocalizedString("ID_PRODUCT_DOWNLOAD_ERROR_UNKNOWN").arg(s("103"), title);
    };
    // code103 picks the expected alert: true for the text that carries 103 and the title, false
    // for the one that starts with "COD 0: ".
    const struct
    {
        const char *name;
        const char *id;
        DemoFault fault;
        bool code103;
    } cases[] = {
        {"empty list", "102", fault([](DemoFault &f) { f.body = R"({"productdetail": []})"; }), true},
        {"no list", "103", fault([](DemoFault &f) { f.body = R"({"other": 1})"; }), true},
        {"JSON array", "104", fault([](DemoFault &f) { f.body = R"([{"productdetail": []}])"; }), true},
        {"500", "105", fault([](DemoFault &f) { f.status = 500; }), false},
    };
    for (const auto &c : cases) {
        const QString id = s(c.id);
        addProduct(id);
        // Alerts pile up across cases. Without clearing them the wait below would end at once on
        // the previous case's alert.
        ui.alertRequests.clear();
        demo->addFault(c.fault);
        bookshelf->onClickProductThumbnail(id, 0);
        ASSERT_TRUE(TestSupport::runMainUntil([&] { return !ui.alertRequests.isEmpty(); })) << c.name;
        settleQueues();
        const QString title = flag(id, "title");
        EXPECT_EQ(alertMessages(),
                  QStringList{c.code103 ? unknown(title)
                                        : s("COD 0: ") + CustomLocalizedString("ID_NO_INFO_RECEIVE_FROM_SERVER_MSG")})
            << c.name;
        EXPECT_EQ(flag(id, "isProductDownloading"), s("false")) << c.name;
        EXPECT_EQ(flag(id, "isDownloadCancelled"), s("true")) << c.name;
        // The old version shows that nothing from the bad reply was stored.
        EXPECT_EQ(flag(id, "ContentVersion"), s("old")) << c.name;
        EXPECT_FALSE(bookshelf->dicProductDownloadCounter().get().contains(id)) << c.name;
        EXPECT_FALSE(bookshelf->arrBooksDownloading().get().contains(id)) << c.name;
        EXPECT_EQ(ProductDownloadServices::sharedInstance().operationForProduct(id), nullptr) << c.name;
        EXPECT_TRUE(library->events.contains(s("hide:") + id)) << c.name;
    }
}

// Two ways of stopping a running metadata request: a second click, and a second start of the same
// request. Both must end without an alert and without a package in the queue.
TEST_F(MetadataRequest, ASecondClickCancelsASlowRequestSilently)
{
    const QString id = s("113");
    addProduct(id);
    DemoFault slow;
    slow.path = kDetailsPath;
    // Three seconds keep the request open long enough for the second click to meet it while it is
    // still running.
    slow.delayMs = 3000;
    demo->addFault(slow);
    bookshelf->onClickProductThumbnail(id, 0);
    // Without a running request the second click would not exercise the cancel.
    ASSERT_TRUE(metadataRunning(id));
    bookshelf->onClickProductThumbnail(id, 0); // downloading: cancels
    // The cancelled request ends through its failure handler: "AUTO" drops the counter entry.
    ASSERT_TRUE(TestSupport::runMainUntil(
        [&] { return !metadataRunning(id) && !bookshelf->dicProductDownloadCounter().get().contains(id); }));
    settleQueues();
    EXPECT_TRUE(ui.alertRequests.isEmpty());
    EXPECT_EQ(flag(id, "isProductDownloading"), s("false"));
    EXPECT_EQ(flag(id, "ContentVersion"), s("old"));
    EXPECT_FALSE(bookshelf->dicProductDownloadCounter().get().contains(id));
    EXPECT_EQ(ProductDownloadServices::sharedInstance().operationForProduct(id), nullptr);

    // A start while the same request still runs cancels it and sends none.
    demo->resetRequestCounts();
    // The request that follows has to be slow as well, so the fault is added again.
    demo->addFault(slow);
    bookshelf->downloads().downloadProductMetaData(id);
    // The first request must have reached the server before the second start. It then counts as 1,
    // and a wrongly sent second one would make the total 2.
    ASSERT_TRUE(TestSupport::runMainUntil([&] { return demo->requestCount(kDetailsPath) == 1; }));
    // The direct start bypasses the click, so the counter is updated by hand here; the wait below
    // checks that the entry is gone once the request has been cancelled.
    bookshelf->downloads().updateProductDownloadCounter(id);
    bookshelf->downloads().downloadProductMetaData(id);
    ASSERT_TRUE(TestSupport::runMainUntil(
        [&] { return !metadataRunning(id) && !bookshelf->dicProductDownloadCounter().get().contains(id); }));
    settleQueues();
    EXPECT_EQ(demo->requestCount(kDetailsPath), 1);
    EXPECT_TRUE(ui.alertRequests.isEmpty());
    EXPECT_EQ(ProductDownloadServices::sharedInstance().operationForProduct(id), nullptr);
}

// Product 111 is a single file, so the click goes straight to its package. The metadata path must
// show no request, and the version field keeps its "old" value.
TEST_F(MetadataRequest, ASingleFileIsReadyWithoutMetadata)
{
    const QString id = s("111");
    addProduct(id);
    bookshelf->onClickProductThumbnail(id, 0);
    // The extracted flag also serves as the ready sign for a single file, although nothing is
    // unpacked.
    ASSERT_TRUE(TestSupport::runMainUntil([&] { return flag(id, "isProductExtracted") == s("true"); }, 15000));
    settleQueues();
    EXPECT_EQ(demo->requestCount(kDetailsPath), 0);
    EXPECT_EQ(flag(id, "isArchived"), s("false"));
    EXPECT_EQ(flag(id, "ContentVersion"), s("old"));
    // A single file is never unpacked: it stays as it arrived, and no alert.
    EXPECT_FALSE(QDir(contentFolder() + s("/") + id).isEmpty());
    EXPECT_TRUE(ui.alertRequests.isEmpty());
    EXPECT_TRUE(library->events.contains(s("finished:") + id));
    ASSERT_TRUE(TestSupport::runMainUntil([&] { return reports().size() == 1; }));
}
