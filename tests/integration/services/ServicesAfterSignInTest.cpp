// A sign-in through the token service followed by the filters, the links and
// the reader configuration, as the sign-in chain runs them.
#include "ServicesFixture.h"

#include "core/services/ReaderConfigurationServices.h"
#include "core/services/TenantConfigurationServices.h"
#include "core/services/TenantModuleConfigurationServices.h"
#include "core/services/TokenServices.h"
#include "core/state/FilterState.h"
#include "core/state/Language.h"
#include "core/state/Queues.h"
#include "core/state/SettingsStore.h"
#include "platform/PropertyList.h"
#include "platform/SerialQueue.h"

#include <QFile>
#include <QLoggingCategory>
#include <QMutex>

#include <atomic>

namespace {

// Log messages may come from any thread, so the lines are guarded. They live at file level because
// a Qt message handler is a plain function and can carry no state.
QMutex logMutex;
QStringList logLines;

void captureMessage(QtMsgType, const QMessageLogContext &context, const QString &message)
{
    QMutexLocker lock(&logMutex);
    // The category may be null and then counts as empty. It is kept with the message so that the
    // search covers both.
    logLines << QString::fromLatin1(context.category ? context.category : "") + QLatin1Char(' ') + message;
}

// Captures the application's log while a real sign-in chain runs, and gives the tests the saved
// category ids to compare.
class ServicesAfterSignIn : public ServicesFixture
{
protected:
    void SetUp() override
    {
        ServicesFixture::SetUp();
        Language::setLanguage(QStringLiteral("en"));
        // Debug lines are switched on so that the search for the token covers them as well, not
        // just what is normally logged.
        QLoggingCategory::setFilterRules(QStringLiteral("*.debug=true"));
        {
            QMutexLocker lock(&logMutex);
            logLines.clear();
        }
        // Installed after the base set-up and the clearing, so the lines collected belong to the
        // test itself.
        previousHandler = qInstallMessageHandler(captureMessage);
    }
    void TearDown() override
    {
        // The handler is global to the process; left in place it would go on collecting in later
        // tests.
        qInstallMessageHandler(previousHandler);
        QLoggingCategory::setFilterRules({});
        ServicesFixture::TearDown();
    }

    // The chain's steps from the tenant configuration to the token, on the
    // operations queue; true when the token step let the user through.
    bool signIn(const QString &userName)
    {
        // Written on the operations queue and read on the main thread, hence atomic.
        std::atomic<bool> done{false}, signedIn{false};
        Queues::shared().operationsQueue().async([&, userName] {
            const QString appId = QStringLiteral("dodizi-demo");
            // The module configuration is requested whatever the first step gave, and its own
            // result is ignored; the token is requested only if the tenant configuration
            // succeeded. This relies on the callbacks running before the outer call returns, since
            // done is set right after it.
            TenantConfigurationServices::getTenantConfigurationDataForAppID(appId, [&](bool ok, int) {
                TenantModuleConfigurationServices::getTenantModuleConfigurationForAppID(appId, [&](bool, int) {
                    if (ok)
                        TokenServices::getTokenForUsername(userName, QStringLiteral("demo123"), 1,
                                                           [&](bool success, bool, int) { signedIn = success; });
                });
            });
            done = true;
        });
        EXPECT_TRUE(TestSupport::runMainUntil([&] { return done.load(); }, 15000));
        // The reader configuration runs on a queue of its own. It is drained first, so that work
        // it passes to the operations queue is waited for too, and the saves are flushed last, so
        // that the files are final.
        ReaderConfigurationServices::requestQueue().drain();
        Queues::shared().operationsQueue().drain();
        SettingsStore::shared().flushPendingSaves();
        return signedIn;
    }

    // Reads the ids from disk in their saved order, which the tests compare. A missing file gives
    // an empty list, so the comparison fails instead of the helper.
    static QStringList savedCategoryIds()
    {
        const auto file = PropertyList::readDictionary(TestSupport::dataFolder() + QStringLiteral("/filterData.json"));
        QStringList ids;
        if (!file)
            return ids;
        const QVariantList list =
            file->value(QStringLiteral("userAccSrvRes")).toMap().value(QStringLiteral("contentFilter")).toList();
        for (const QVariant &category : list)
            ids << category.toMap().value(QStringLiteral("id")).toString();
        return ids;
    }

    QtMessageHandler previousHandler = nullptr;
};

} // namespace

TEST_F(ServicesAfterSignIn, TeacherGetsResourcesFirstAndNoLogLineHoldsTheToken)
{
    ASSERT_TRUE(signIn(QStringLiteral("teacher")));
    const QString token = TokenServices::savedToken();
    // Every string contains the empty string, so an empty token would make each log line below
    // look like a leak.
    ASSERT_FALSE(token.isEmpty());
    EXPECT_EQ(savedCategoryIds(), (QStringList{QStringLiteral("Resources"), QStringLiteral("grade"),
                                               QStringLiteral("subjects"), QStringLiteral("DownloadStatus")}));
    EXPECT_TRUE(QFile::exists(TestSupport::dataFolder() + QStringLiteral("/ExternalLinksData.json")));
    EXPECT_TRUE(QFile::exists(ReaderConfigurationServices::readerConfigFilePath()));
    EXPECT_EQ(FilterState::shared().dicReaderConfigParamInfo().value(QStringLiteral("Smil")), QStringLiteral("B"));

    QMutexLocker lock(&logMutex);
    // With no lines captured the loop would pass without having checked anything.
    ASSERT_FALSE(logLines.isEmpty());
    for (const QString &line : std::as_const(logLines)) {
        EXPECT_FALSE(line.contains(token)) << line.toStdString();
        // Also catches a token in a request address that is not the saved one, which the line
        // above would miss.
        EXPECT_FALSE(line.contains(QLatin1String("token="))) << line.toStdString();
    }
}

TEST_F(ServicesAfterSignIn, PupilGetsNoResourcesCategory)
{
    ASSERT_TRUE(signIn(QStringLiteral("pupil")));
    // Compared with the teacher's list, Resources is gone and productmetalanguage stands where
    // subjects was; the order counts here too.
    EXPECT_EQ(savedCategoryIds(), (QStringList{QStringLiteral("grade"), QStringLiteral("productmetalanguage"),
                                               QStringLiteral("DownloadStatus")}));
}
