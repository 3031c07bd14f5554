#include "StartupFixture.h"

#include "core/productdb/DatabaseConnect.h"
#include "core/state/Queues.h"
#include "core/state/SessionState.h"
#include "core/ui/UiServices.h"
#include "core/ui/UtilityLoaders.h"
#include "platform/CredentialStore.h"

#include <QEvent>
#include <QWidget>

#include <chrono>

namespace {

using FirstScene = StartupFixture;

// The first scene's caption, once the scene it chose is up: gone, so that it
// never shows through that scene or the ones after it.
bool splashCaptionGone()
{
    QObject *first = PresentationStack::shared().screens().value(0);
    auto *caption = first ? first->findChild<QWidget *>(QStringLiteral("splashAppName")) : nullptr;
    return caption && caption->isHidden();
}

// The rows a saved user's earlier sessions stored for the products: the library's shelf query, which follows
// the resume, finds the same products the resume put on the shelf's list (without them it would empty the list
// the moment its answer came, racing the checks below).
void storeProductRows(const QStringList &ids)
{
    QList<DatabaseConnect::CatalogueProductWrite> writes;
    for (const QString &id : ids)
        writes.append({{{QStringLiteral("productId"), id},
                        {QStringLiteral("productType"), QStringLiteral("ebook")},
                        {QString(QStringLiteral("title")), QString(QStringLiteral("Title ") + id)},
                        {QStringLiteral("isProductDownloaded"), QStringLiteral("false")},
                        {QStringLiteral("isArchived"), QStringLiteral("false")},
                        {QStringLiteral("isProductExtracted"), QStringLiteral("false")},
                        {QStringLiteral("isAvlToTeachers"), QStringLiteral("0")},
                        {QStringLiteral("parent"), QString(QLatin1String(""))},
                        {QStringLiteral("folder"), QStringLiteral("false")}},
                       id,
                       {},
                       {{QStringLiteral("collectionName"), QStringLiteral("All Books")}}});
    TestSupport::runOnQueue(Queues::shared().databaseQueue(), [&] {
        for (const bool stored : DatabaseConnect::insertOrUpdateCatalogueProducts(writes))
            ASSERT_TRUE(stored);
    });
}

TEST_F(FirstScene, SavedUserResumesIntoTheLibraryWithoutAnyRequest)
{
    seedSettings({{userNameKey(), QStringLiteral("pupil1")},
                  {QStringLiteral("ASSIGNED_PRODUCTS"), QStringList{QStringLiteral("101"), QStringLiteral("102")}}});
    runStartUp();
    storeProductRows({QStringLiteral("101"), QStringLiteral("102")});
    showFirstScene();
    EXPECT_EQ(topScreenName(), QStringLiteral("SplashViewController")); // the root, until the choice

    ASSERT_TRUE(
        TestSupport::runMainUntil([] { return topScreenName() == QStringLiteral("LibraryViewController"); }, 10000));
    EXPECT_TRUE(SessionState::shared().isUserLoggedIn());
    EXPECT_FALSE(SessionState::shared().isAppUpdatingProcess());
    const QStringList expected{QStringLiteral("101"), QStringLiteral("102")};
    EXPECT_EQ(WebServices::singletonInstance()->arrUserProductIDs().get(), expected);
    EXPECT_EQ(BookshelfManager::singletonInstance()->bookShelfProductIDList().get(), expected);
    EXPECT_EQ(PresentationStack::shared().count(), 2);
    EXPECT_TRUE(splashCaptionGone());
    EXPECT_EQ(server->requestCount(), 0);
    // Once the library's shelf query has answered, the list is still those products.
    Queues::shared().databaseQueue().drain();
    TestSupport::processMainQueue();
    EXPECT_EQ(BookshelfManager::singletonInstance()->bookShelfProductIDList().get(), expected);
}

TEST_F(FirstScene, EmptyUserNameStillCountsAsSignedIn)
{
    seedSettings({{userNameKey(), QString()}});
    runStartUp();
    showFirstScene();
    ASSERT_TRUE(
        TestSupport::runMainUntil([] { return topScreenName() == QStringLiteral("LibraryViewController"); }, 10000));
    EXPECT_TRUE(WebServices::singletonInstance()->arrUserProductIDs().get().isEmpty());
    EXPECT_EQ(server->requestCount(), 0);
}

TEST_F(FirstScene, NoSavedUserShowsSignIn)
{
    runStartUp();
    // An update flag without a user still leads to a plain sign-in.
    SessionState::shared().setIsAppUpdatingProcess(true);
    showFirstScene();
    ASSERT_TRUE(
        TestSupport::runMainUntil([] { return topScreenName() == QStringLiteral("LoginViewController"); }, 10000));
    EXPECT_FALSE(SessionState::shared().isAppUpdatingProcess());
    EXPECT_FALSE(SessionState::shared().isUserLoggedIn());
    EXPECT_TRUE(splashCaptionGone());
    EXPECT_EQ(server->requestCount(), 0);
}

TEST_F(FirstScene, UpdateSignOutLeadsToAutomaticSignIn)
{
    seedSettings({{userNameKey(), QStringLiteral("pupil1")}});
    struct Attempt
    {
        QString userName, password;
        int mode = 0;
    };
    std::optional<Attempt> attempt;
    sessionDependencies().loginWithUsername = [&attempt](const QString &userName, const QString &password, int mode,
                                                         std::function<void(bool)> finished) {
        attempt = Attempt{userName, password, mode};
        if (finished)
            finished(false);
    };

    runStartUp();
    SavedCredentials::setPassword(QStringLiteral("secret"));
    // What a migration that forces a sign-out leaves behind.
    SessionState::shared().setIsAppUpdatingProcess(true);
    showFirstScene();

    bool loaderShown = false;
    ASSERT_TRUE(TestSupport::runMainUntil(
        [&] {
            QObject *host = UiServices::screens() ? UiServices::screens()->mainContentView() : nullptr;
            loaderShown = loaderShown || !Utility::allHSLoadersForView(host).isEmpty();
            return attempt.has_value();
        },
        10000));
    EXPECT_TRUE(loaderShown);
    EXPECT_EQ(attempt->userName, QStringLiteral("pupil1"));
    EXPECT_EQ(attempt->password, QStringLiteral("secret"));
    EXPECT_EQ(attempt->mode, 1);
    EXPECT_TRUE(TestSupport::runMainUntil([] { return !SessionState::shared().isAppUpdatingProcess(); }));
    // The scene itself went nowhere: the sign-in chain leads on.
    EXPECT_EQ(topScreenName(), QStringLiteral("SplashViewController"));
}

// Counts the paint events a widget receives.
class PaintCounter : public QObject
{
public:
    int count = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++count;
        return false;
    }
};

TEST_F(FirstScene, ASlowKeyringDoesNotHoldTheWindowBack)
{
    seedSettings({{userNameKey(), QStringLiteral("pupil1")}});
    runStartUp();
    SavedCredentials::setPassword(QStringLiteral("secret"));
    SavedCredentials::setToken(QStringLiteral("tok-1"));
    SavedCredentials::flushPendingWrites();
    // The next start meets a keyring that answers only when released.
    struct Release
    {
        ~Release() { CredentialStore::setBackendDelayForTesting(std::chrono::milliseconds(0)); }
    } release;
    CredentialStore::setBackendDelayForTesting(std::chrono::hours(1));
    restart();
    showFirstScene();
    PaintCounter painted;
    scene->installEventFilter(&painted);

    ASSERT_TRUE(TestSupport::runMainUntil([&] { return painted.count > 0; }));
    EXPECT_EQ(topScreenName(), QStringLiteral("SplashViewController"));
    EXPECT_TRUE(SessionState::shared().strPassword().isNull()) << "the keyring has not answered yet";

    CredentialStore::setBackendDelayForTesting(std::chrono::milliseconds(0));
    ASSERT_TRUE(TestSupport::runMainUntil([&] { return !SessionState::shared().strPassword().isNull(); }, 30000));
    EXPECT_EQ(SessionState::shared().strPassword(), QStringLiteral("secret"));
    EXPECT_EQ(SessionState::shared().strToken(), QStringLiteral("tok-1"));
    ASSERT_TRUE(
        TestSupport::runMainUntil([] { return topScreenName() == QStringLiteral("LibraryViewController"); }, 10000));
}

} // namespace
