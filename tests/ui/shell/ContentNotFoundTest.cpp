// The content-not-found alert and the archiving loader over a real main window.
#include "ShellFixture.h"
#include "support/TestText.h"

#include "core/bookshelf/BookshelfManager.h"
#include "core/bookshelf/ProductState.h"
#include "core/productdb/DatabaseConnect.h"
#include "core/state/DataFolders.h"
#include "core/state/Language.h"
#include "core/state/Queues.h"
#include "core/state/SessionState.h"
#include "core/state/SettingsStore.h"
#include "core/util/LocalizedStrings.h"
#include "ui/common/HSProgressView.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>

namespace {

class ContentNotFound : public ShellFixture
{
protected:
    void SetUp() override
    {
        // The base fixture goes first, then the folders, then the database, so that the bookshelf
        // made last finds them ready. A fatal failure on the way makes googletest skip the test
        // body, but TearDown still runs.
        ShellFixture::SetUp();
        ASSERT_TRUE(DataFolders::shared().setDirectoryPathForDownloadedData());
        DataFolders::shared().setDirectoryPathForUserData();
        DataFolders::shared().setDirectoryPathForDownloadProducts();
        DataFolders::shared().setDirectoryPathForReaderData();
        ASSERT_FALSE(DatabaseConnect::connectToDatabase().isEmpty());
        Language::initializeLocalization();
        SessionState::shared().setStrAppName(s("Dodizi"));
        // The bookshelf is shared by the whole process: an instance left by an earlier test is let
        // go before a new one is asked for.
        BookshelfManager::releaseSingletonInstance();
        bookshelf = BookshelfManager::singletonInstance();
    }
    void TearDown() override
    {
        // Queued jobs finish first, then the main queue runs what they posted to it, all while the
        // bookshelf and the window still exist. In another order, late work could reach into the
        // next test.
        for (SerialQueue *queue : Queues::shared().all())
            queue->drain();
        TestSupport::processMainQueue();
        BookshelfManager::releaseSingletonInstance();
        ShellFixture::TearDown();
    }
    // Shares ownership, so the instance outlives the release in TearDown, at least until the
    // fixture is destroyed.
    std::shared_ptr<BookshelfManager> bookshelf;
};

} // namespace

TEST_F(ContentNotFound, AlertForTheLearnerAndTheArchivingLoaderOverTheWindow)
{
    const QString id = s("61");
    const QString folder = DataFolders::shared().productDownloadPath() + s("/") + id;
    ASSERT_TRUE(QDir().mkpath(folder));
    // An empty archive beside the product's folder is enough: the test only checks that both are
    // gone afterwards.
    QFile(folder + s(".zip")).open(QIODevice::WriteOnly);
    // The record describes a download that has arrived but was not extracted, and that is still
    // marked as downloading.
    bookshelf->bookShelfProductsData().modify([&](auto &records) {
        records.insert(id, QVariantMap{{s("productId"), id},
                                       {s("productType"), s("ebook")},
                                       {s("isProductDownloading"), s("true")},
                                       {s("isProductDownloaded"), s("true")},
                                       {s("isProductExtracted"), s("false")},
                                       {s("isArchived"), s("false")}});
    });
    // The user type has to be stored before the call below, as the alert is expected to carry the
    // learner's wording.
    SettingsStore::shared().dicAppSettings().setValue(CustomLocalizedString("ID_USERDETAIL_TYPE"),
                                                      CustomLocalizedString("ID_USER_LEARNER_TYPE"));

    bookshelf->displayDownloadCorruptedErrorMessageForProduct(id);

    QWidget *content = window->centralWidget();
    HSProgressView *loader = nullptr;
    ASSERT_TRUE(TestSupport::runMainUntil([&] {
        loader = content->findChild<HSProgressView *>();
        return loader != nullptr;
    }));
    EXPECT_EQ(loader->labelProgressMessage()->text(), CustomLocalizedString("ID_APPLICATION_ARCHIVING_MSG"));
    // Guards the comparison above, which would also pass if both texts were empty.
    EXPECT_FALSE(loader->labelProgressMessage()->text().isEmpty());

    // Becomes null by itself if the box is deleted, which lets the last wait accept either a
    // deleted or a hidden box.
    QPointer<QMessageBox> box;
    ASSERT_TRUE(TestSupport::runMainUntil([&] {
        box = window->findChild<QMessageBox *>(s("KLAlert"));
        return box && box->isVisible();
    }));
    EXPECT_EQ(box->text(), s("Dodizi"));
    EXPECT_EQ(box->informativeText(), CustomLocalizedString("ID_CONTENT_NOT_FOUND_MSG_LEARNER"));
    ASSERT_EQ(box->buttons().size(), 1);
    EXPECT_EQ(box->buttons().first()->text(), CustomLocalizedString("ID_ALERT_BUTTON_TITLE_OK"));

    // The archive goes ahead while the alert is still up; the loader goes.
    ASSERT_TRUE(TestSupport::runMainUntil([&] { return content->findChild<HSProgressView *>() == nullptr; }, 10000));
    EXPECT_TRUE(box->isVisible());
    EXPECT_FALSE(QFileInfo::exists(folder));
    EXPECT_FALSE(QFileInfo::exists(folder + s(".zip")));
    // Reads the record again after the archive: a tap on the product must now start it afresh,
    // whatever the flags inserted above said.
    EXPECT_EQ(ProductState::tapAction(bookshelf->bookShelfProductsData().get().value(id)),
              ProductState::TapAction::Start);
    box->buttons().first()->click();
    EXPECT_TRUE(TestSupport::runMainUntil([&] { return !box || !box->isVisible(); }));
}
