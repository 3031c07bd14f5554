// Failure codes shown as alerts, against the recording screen fakes.
#include "core/bookshelf/BookshelfManager.h"
#include "core/services/WebServices.h"
#include "core/state/Language.h"
#include "core/state/SessionState.h"
#include "core/state/SettingsKeys.h"
#include "core/state/SettingsStore.h"
#include "core/ui/UtilityLoaders.h"
#include "platform/Reachability.h"
#include "platform/SerialQueue.h"
#include "support/RecordingUi.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace {

// Calls the message operations of WebServices from a worker queue and compares the alerts that
// reach the recording screen. Each check goes through alertOf, which runs one operation, pumps the
// main thread until its alert arrives and insists on exactly one. The fixture supplies the
// application name, server address and reachable host that the messages depend on. Expected texts
// are looked up in the same string table as the shown ones, so the tests prove which message is
// chosen and how it is filled, not its wording. Loader counts tell apart the operations that
// remove the loader from those that leave it.
QString text(const char *key)
{
    return CustomLocalizedString(key);
}

class MessagesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TestSupport::resetAppState();
        Language::initializeLocalization();
        // Expected below as the title of the alerts and as the first value filled into the 403
        // message.
        SessionState::shared().setStrAppName(QStringLiteral("Dodizi"));
        // A loopback configuration host counts as reachable.
        SettingsStore::shared().dicParseXMLElements().setValue(QLatin1String(PathConfigKeys::kConfigurationHost),
                                                               QStringLiteral("127.0.0.1:1"));
        // The second value of the 403 message.
        WebServices::singletonInstance()->strServerURL().set(QStringLiteral("https://school.example"));
        ui.contentView = &contentView;
    }
    void TearDown() override
    {
        // The forced state is not tied to one test object, so it is undone here, where it also
        // runs after a test that stopped at an ASSERT.
        Reachability::setForcedOffline(false);
        BookshelfManager::releaseSingletonInstance();
        // Lets work still waiting for the main thread finish while ui and contentView exist. They
        // are destroyed only after TearDown.
        TestSupport::processMainQueue();
    }

    // Runs the operation on a worker queue, as services do, and waits for its alert.
    AlertRequest alertOf(const std::function<void()> &operation)
    {
        // Alerts pile up over a test, so the wait is for one more than before, not for a non-empty
        // list.
        const qsizetype before = ui.alertRequests.size();
        SerialQueue queue(QStringLiteral("test.messages"));
        TestSupport::runOnQueue(queue, operation);
        EXPECT_TRUE(TestSupport::runMainUntil([&] { return ui.alertRequests.size() > before; }));
        // A second pass gives a surplus alert the chance to arrive before the count is checked.
        TestSupport::processMainQueue();
        EXPECT_EQ(ui.alertRequests.size(), before + 1) << "exactly one alert";
        // If no alert has ever come, an empty request is returned, so the caller's comparison
        // fails instead of last() being called on an empty list.
        return ui.alertRequests.isEmpty() ? AlertRequest{} : ui.alertRequests.last();
    }

    RecordingUi ui;
    QObject contentView;
};

} // namespace

TEST_F(MessagesTest, EachCodeShowsItsOwnMessageAndRemovesTheLoader)
{
    WebServices *services = WebServices::singletonInstance();
    const QString noInformation = text("ID_NO_INFO_RECEIVE_FROM_SERVER_MSG");
    // The first twelve codes have a text of their own. The last four do not and fall back to the
    // general text with the code in front, as in "COD 3002: ", even though 3001 and 3003 on either
    // side are known.
    const struct
    {
        qint64 code;
        QString message;
    } rows[] = {
        {117, text("ID_PUBLISHER_TYP_USER_MSG")},
        {304, text("ID_ERROR_CODE_304")},
        {403, text("ID_ERROR_CODE_403").arg(QStringLiteral("Dodizi"), QStringLiteral("https://school.example"))},
        {405, text("ID_ERROR_CODE_405")},
        {3001, text("ID_ERROR_CODE_3001")},
        {3003, text("ID_ERROR_CODE_3003")},
        {3004, text("ID_ERROR_CODE_3004")},
        {3005, text("ID_ERROR_CODE_3005")},
        {3503, text("ID_ERROR_CODE_3503")},
        {3505, text("ID_ERROR_CODE_3505")},
        {3507, text("ID_ERROR_CODE_3507")},
        {10000, text("ID_ERROR_CODE_10000")},
        {3002, QStringLiteral("COD 3002: ") + noInformation},
        {104, QStringLiteral("COD 104: ") + noInformation},
        {200, QStringLiteral("COD 200: ") + noInformation},
        {-1, QStringLiteral("COD -1: ") + noInformation},
    };
    int stops = 0;
    for (const auto &row : rows) {
        // Every row starts its own loader, so the stop counted below belongs to that row.
        Utility::startHSLoaderInView(&contentView);
        const AlertRequest alert = alertOf([&] { services->displayMessageForErrorCode(row.code, nullptr); });
        EXPECT_EQ(alert.message, row.message) << row.code;
        // Both sides of the comparison above use the same lookup, so a missing key would equal
        // itself. This check catches that case.
        EXPECT_FALSE(alert.message.startsWith(QStringLiteral("ID_"))) << "a key missing from the table: " << row.code;
        EXPECT_EQ(alert.title, QStringLiteral("Dodizi"));
        EXPECT_EQ(alert.defaultButton, text("ID_ALERT_BUTTON_TITLE_OK"));
        EXPECT_TRUE(alert.alternateButton.isEmpty());
        // The stop is waited for separately from the alert. loaderStops keeps growing, so the
        // first row expects 1, the second 2, and so on.
        ASSERT_TRUE(TestSupport::runMainUntil([&] { return ui.loaderStops == stops + 1; })) << row.code;
        stops = ui.loaderStops;
        EXPECT_TRUE(Utility::allHSLoadersForView(&contentView).isEmpty()) << row.code;
    }
    // The format is filled with the server address of the moment.
    EXPECT_TRUE(text("ID_ERROR_CODE_403").contains(QStringLiteral("%2")));
}

TEST_F(MessagesTest, OfflineShowsOnlyTheOfflineAlertAndStillRemovesTheLoader)
{
    // Code 3001 has its own message when online, so seeing the offline text proves that the
    // connection is looked at first.
    Reachability::setForcedOffline(true);
    Utility::startHSLoaderInView(&contentView);
    const AlertRequest alert = alertOf([] { WebServices::singletonInstance()->displayMessageForErrorCode(3001); });
    EXPECT_EQ(alert.message, text("ID_DEVICE_ACCESS_LIVE_INTERNET_MSG"));
    ASSERT_TRUE(TestSupport::runMainUntil([&] { return ui.loaderStops == 1; }));
    EXPECT_TRUE(Utility::allHSLoadersForView(&contentView).isEmpty());

    // The other operations do not look at the connection and leave the loader alone.
    Utility::startHSLoaderInView(&contentView);
    // Still forced offline, yet the coded message appears.
    EXPECT_EQ(alertOf([] { WebServices::singletonInstance()->displayServicesMessageWithErrorCode(500); }).message,
              QStringLiteral("COD 500: ") + text("ID_NO_INFO_RECEIVE_FROM_SERVER_MSG"));
    // The new loader is still there, and the count stays at the 1 left by the first half.
    EXPECT_EQ(Utility::allHSLoadersForView(&contentView).size(), 1);
    EXPECT_EQ(ui.loaderStops, 1);
}

TEST_F(MessagesTest, CallerMessagesAndTheServiceError)
{
    WebServices *services = WebServices::singletonInstance();
    EXPECT_EQ(alertOf([&] { services->displayMessage(QStringLiteral("Saved"), 200); }).message,
              QStringLiteral("COD 200: Saved"));
    // A caller's text is never read as a format.
    EXPECT_EQ(alertOf([&] { services->displayMessage(QStringLiteral("100% %1 done"), -7); }).message,
              QStringLiteral("COD -7: 100% %1 done"));
    // The service error carries no "COD" prefix, unlike the caller's messages above.
    EXPECT_EQ(alertOf([&] { services->displayServicesErrorMessage(); }).message, text("ID_SERVICE_ERROR"));
}

TEST_F(MessagesTest, DownloadFailureNamesTheProduct)
{
    // The title contains %1 on purpose. If it were filled in before another value by chained arg()
    // calls, that value would land inside the title.
    BookshelfManager::singletonInstance()->bookShelfProductsData().modify([](auto &records) {
        records.insert(QStringLiteral("101"),
                       ProductRecord{{QStringLiteral("title"), QStringLiteral("Tom's %1 Atlas")}});
    });
    WebServices *services = WebServices::singletonInstance();
    // Code 204 has its own text, which takes the title alone. The other codes share one text that
    // takes the code and then the title. The two-argument arg() fills both in a single pass, so
    // "Tom's %1 Atlas" survives intact.
    const struct
    {
        qint64 code;
        const char *productId;
        QString message;
    } rows[] = {
        {204, "101", text("ID_PRODUCT_DOWNLOAD_ERROR_204").arg(QStringLiteral("Tom's %1 Atlas"))},
        {404, "101",
         text("ID_PRODUCT_DOWNLOAD_ERROR_UNKNOWN").arg(QStringLiteral("404"), QStringLiteral("Tom's %1 Atlas"))},
        {-1, "101",
         text("ID_PRODUCT_DOWNLOAD_ERROR_UNKNOWN").arg(QStringLiteral("-1"), QStringLiteral("Tom's %1 Atlas"))},
        // Not on the shelf: named by its id.
        {500, "999", text("ID_PRODUCT_DOWNLOAD_ERROR_UNKNOWN").arg(QStringLiteral("500"), QStringLiteral("999"))},
    };
    for (const auto &row : rows) {
        const QString productId = QString::fromLatin1(row.productId);
        EXPECT_EQ(alertOf([&] { services->displayMessageForErrorCode(row.code, productId); }).message, row.message)
            << row.code;
    }
    // The last row used code 500. Finding it in the alert shows that the shared text really has a
    // place for the code, which comparing two equally filled texts would not.
    EXPECT_TRUE(ui.alertRequests.last().message.contains(QStringLiteral("500")));
    // Download failures stop no loader. The count starts at 0 because each test gets its own ui.
    EXPECT_EQ(ui.loaderStops, 0);
}
