// Sign-out while products download: every transfer stopped, the shelf and its
// lists emptied, the user's settings cleared unless the sign-out is for an
// update.
#include "DownloadFlowFixture.h"
#include "support/TestText.h"
#include "support/TestThreadDatabase.h"

#include "DemoCatalogue.h"
#include "core/app/DodiziManager.h"
#include "core/bookshelf/ProductDownloadServices.h"
#include "core/productdb/DatabaseConnect.h"
#include "core/state/Queues.h"
#include "core/state/SessionState.h"
#include "core/state/SettingsKeys.h"
#include "core/state/SettingsStore.h"
#include "core/util/LocalizedStrings.h"
#include "platform/PropertyList.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

// Starts two throttled package downloads as a signed-in user, signs out while both are running,
// and checks what is left in memory, in the product table and in the saved settings file. The test
// plays the same round twice, once for a plain sign-out and once for one before an update. The
// rounds share the demo server and the process-wide singletons, so a round ends by putting a new
// shelf in place for the next.
class SignOutReset : public DownloadFlowFixture
{
protected:
    void SetUp() override
    {
        DownloadFlowFixture::SetUp();
        DemoCatalogue::setSize(demo.server(), 20, {});
    }

    void signIn()
    {
        TestSupport::signedInAtDemo(demo.server(), s("pupil"), false);
        SessionState::shared().setIsUserLoggedIn(true);
        // Starts at 1, so that the 0 expected in the saved file shows a reset by the sign-out.
        SettingsStore::shared().dicAppSettings().setValue(QString::fromLatin1(SettingsKeys::kHideTitleAndAuthorInfo),
                                                          s("1"));
    }

    // A product whose package arrives slowly, its download started.
    void startSlowDownload(const QString &id)
    {
        addCatalogueProduct(id);
        QFile big(demo->dataDir() + s("/packages/") + id + s(".zip"));
        ASSERT_TRUE(QDir().mkpath(QFileInfo(big).absolutePath()));
        ASSERT_TRUE(big.open(QIODevice::WriteOnly));
        // At 20000 bytes per second these 400000 bytes need about 20 seconds, longer than the 15
        // second wait below, so the transfer is still running when that wait ends. The filler is
        // no real package and is not meant to arrive whole.
        big.write(QByteArray(400000, 'x'));
        big.close();
        DemoFault slow;
        slow.path = s("/packages/") + id + s(".zip");
        slow.bytesPerSecond = 20000;
        demo->addFault(slow);
        bookshelf->onClickProductThumbnail(id, 0);
        ASSERT_TRUE(TestSupport::runMainUntil(
            [&] {
                // Text that is no number converts to 0, so the wait goes on until a positive
                // fraction is recorded.
                return ProductRecords::text(bookshelf->bookShelfProductsData().get().value(id), "productProgess")
                           .toDouble() > 0;
            },
            15000));
    }

    static QVariantMap savedSettings()
    {
        // The order matters: queued operations run out first, then pending saves are written, and
        // then the file is read. An unreadable file gives an empty map, and the check for 0 fails
        // on it.
        Queues::shared().operationsQueue().drain();
        SettingsStore::shared().flushPendingSaves();
        const auto value = PropertyList::readFile(SettingsStore::shared().strAppSettingsPath());
        return value ? value->toMap() : QVariantMap{};
    }
};

} // namespace

TEST_F(SignOutReset, EveryTransferStopsAndTheShelfEmpties)
{
    const struct
    {
        const char *name;
        bool forUpdate;
    } cases[] = {{"plain sign-out", false}, {"sign-out for an update", true}};
    const QString userNameKey = CustomLocalizedString("ID_USERDETAIL_USER_NAME");
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        signIn();
        startSlowDownload(s("101"));
        startSlowDownload(s("102"));
        // A failed ASSERT inside startSlowDownload leaves that helper but not the test, so this
        // count stops the round if a download did not start.
        ASSERT_EQ(bookshelf->arrBooksDownloading().get().size(), 2);
        // Filled by hand, as no theme download or preprocessing runs here; the checks for empty
        // lists need something to be removed.
        bookshelf->arrReaderThemesDownloading().set({s("t1")});
        bookshelf->dicPreprocessingMessage().set({{s("101"), {{s("message"), s("Preparing")}}}});

        // Holding the pointer keeps the old shelf alive after the singleton is replaced. It also
        // means the new shelf cannot get the same address, which the comparison below relies on.
        const std::shared_ptr<BookshelfManager> signedOut = bookshelf;
        DodiziManager::singletonInstance()->logOutUserWithUpgrade(c.forUpdate);
        // Checked before the queues settle: the transfers must be gone by the time the sign-out
        // call returns.
        EXPECT_TRUE(ProductDownloadServices::sharedInstance().queuedProductIds().isEmpty());
        settleQueues();

        EXPECT_FALSE(SessionState::shared().isUserLoggedIn());
        EXPECT_TRUE(signedOut->arrBooksDownloading().get().isEmpty());
        EXPECT_TRUE(signedOut->dicProductDownloadCounter().get().isEmpty());
        EXPECT_TRUE(signedOut->arrReaderThemesDownloading().get().isEmpty());
        EXPECT_TRUE(signedOut->bookShelfProductsData().get().isEmpty());
        EXPECT_TRUE(signedOut->dicPreprocessingMessage().get().isEmpty());
        EXPECT_NE(BookshelfManager::singletonInstance(), signedOut);
        // The product table keeps the user's products.
        EXPECT_FALSE(onTestThread([] {
                         return DatabaseConnect::getProductsDataFromProductTableForProduct(s("101"));
                     }).isEmpty());
        EXPECT_TRUE(ui.alertRequests.isEmpty());

        const QVariantMap saved = savedSettings();
        EXPECT_EQ(saved.value(QString::fromLatin1(SettingsKeys::kHideTitleAndAuthorInfo)).toString(), s("0"));
        // The user name goes with a plain sign-out and stays for an update, while the setting
        // above is reset in both rounds.
        EXPECT_EQ(saved.contains(userNameKey), c.forUpdate);

        // The next round starts from a new shelf with the library on top.
        SessionState::shared().setIsAppUpdatingProcess(false);
        // startSlowDownload clicks through this member, which still points to the signed-out shelf
        // until it is replaced here.
        bookshelf = BookshelfManager::singletonInstance();
        PresentationStack::shared().clear();
        PresentationStack::shared().append(library);
    }
}
