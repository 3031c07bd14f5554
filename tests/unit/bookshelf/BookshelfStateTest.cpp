// The shared bookshelf object: tenant defaults, the holders its names forward
// to, the launch context and its release.
#include "core/app/ApplicationRoot.h"
#include "core/app/DodiziManager.h"
#include "core/bookshelf/BookshelfManager.h"
#include "core/services/SessionShelf.h"
#include "core/services/TenantSettingsManager.h"
#include "core/state/BookshelfStores.h"
#include "core/state/DataFolders.h"
#include "core/state/LaunchContext.h"
#include "core/ui/PresentationStack.h"
#include "support/FreshBookshelf.h"
#include "support/RecordingScreens.h"
#include "support/RecordingUi.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <optional>

#include <gtest/gtest.h>

namespace {

// Module configuration with the named switches on (and nothing else).
void switchesOn(std::initializer_list<const char *> features)
{
    // Builds one nested map per feature and then replaces the whole configuration, so switches
    // from an earlier case do not stay on. The inner key must be spelled exactly as it is here.
    QVariantMap switches;
    for (const char *feature : features)
        switches.insert(QLatin1String(feature), QVariantMap{{QStringLiteral("visibilty"), true}});
    SettingsStore::shared().dicBookshelfConfigParamInfo().replace(switches);
}

using BookshelfStateTest = FreshBookshelf;

} // namespace

// Proves the order of precedence in pairs: title wins over recent, recent over Lexile, Lexile over
// product order. With no switch on, the title order is the default.
TEST_F(BookshelfStateTest, SortOrderFromTheFirstSwitchThatIsOn)
{
    using namespace FeatureIds;
    const struct
    {
        // The lists are written in place, so their arrays live as long as the cases do. A copy of
        // a case would not extend that, which is why the loop below takes references.
        std::initializer_list<const char *> on;
        QString sort;
    } cases[] = {
        {{}, CustomLocalizedString("ID_LABEL_OPTIONS_MENU_TITLE")},
        {{kTitleSortVisibilty, kRecentSortVisibilty}, CustomLocalizedString("ID_LABEL_OPTIONS_MENU_TITLE")},
        {{kRecentSortVisibilty, kLexileSortVisibilty}, CustomLocalizedString("ID_LABEL_OPTIONS_MENU_RECENT")},
        {{kLexileSortVisibilty, kProductOrderSortVisibilty}, QStringLiteral("Lexile Level")},
        {{kProductOrderSortVisibilty}, CustomLocalizedString("ID_LABEL_OPTIONS_MENU_THEME")},
    };
    const auto bookshelf = BookshelfManager::singletonInstance();
    for (const auto &c : cases) {
        switchesOn(c.on);
        // A value that no case expects, so each round shows that the configuration replaces an
        // earlier choice and does not merely leave the right text standing.
        bookshelf->setBookShelfDataDefaultSortType(QStringLiteral("chosen by the user"));
        bookshelf->configureDefaultSortTypeForMultiTenant();
        EXPECT_EQ(bookshelf->bookShelfDataDefaultSortType(), c.sort) << c.on.size();
    }
    // The texts are the sort menu's own, not the keys.
    EXPECT_NE(CustomLocalizedString("ID_LABEL_OPTIONS_MENU_THEME"), QStringLiteral("ID_LABEL_OPTIONS_MENU_THEME"));
}

// Takes one switch away from the front at a time, so the type moves from 0 to 1 to 2. With none of
// the three on, the result is the highest unsigned value, which is also what a sort switch alone
// gives.
TEST_F(BookshelfStateTest, ResourceTypeFromTheFirstSwitchThatIsOn)
{
    using namespace FeatureIds;
    const struct
    {
        std::initializer_list<const char *> on;
        quint64 type;
    } cases[] = {
        {{kClassResourcesVisibility, kTeacherResourcesVisibility, kMyResourcesVisibility}, 0},
        {{kTeacherResourcesVisibility, kMyResourcesVisibility}, 1},
        {{kMyResourcesVisibility}, 2},
        {{}, ~quint64(0)},
        {{kTitleSortVisibilty}, ~quint64(0)},
    };
    const auto bookshelf = BookshelfManager::singletonInstance();
    EXPECT_EQ(bookshelf->selectedResourceType(), 0u); // a fresh instance, before the defaults
    for (const auto &c : cases) {
        switchesOn(c.on);
        // 7 is not among the expected types, so a call that left the old value in place would
        // fail.
        bookshelf->setSelectedResourceType(7);
        bookshelf->configureDefaultResourceTypeForMultiTenant();
        EXPECT_EQ(bookshelf->selectedResourceType(), c.type) << c.on.size();
    }
}

// Fills the holders through the old instance, reads them back from where they are kept, then
// releases the shelf and checks both the new instance and the old one.
TEST_F(BookshelfStateTest, ReleaseGivesAFreshInstanceAndEmptiesTheHolders)
{
    // Held until the end of the test, so the old object stays alive through the release. The new
    // one then cannot land at the same address, and comparing the two pointers means something.
    auto old = BookshelfManager::singletonInstance();
    EXPECT_EQ(BookshelfManager::singletonInstance(), old);
    old->bookShelfProductsData().modify([](auto &records) {
        records.insert(QStringLiteral("101"), ProductRecord{{QStringLiteral("title"), 1}});
    });
    old->dicProductDownloadCounter().modify([](auto &counter) {
        counter.insert(QStringLiteral("101"), QStringLiteral("101"));
        counter.insert(QStringLiteral("101"), QStringLiteral("101")); // counted once
    });
    // The counter is keyed by product id, so the second insert replaced the first instead of
    // adding to it.
    EXPECT_EQ(old->dicProductDownloadCounter().get().size(), 1);
    old->arrReaderThemesDownloading().set({QStringLiteral("t1")});
    old->preserveLaunchProductID(QStringLiteral("101"));
    old->setLaunchBookTitle(QStringLiteral("Tides"));
    old->setDicPSSData({{QStringLiteral("toolName"), QStringLiteral("tool")}});
    old->setIsProductLaunchInProgress(true);

    // The names forward to the holders, which the root hands out.
    BookshelfStores &stores = ApplicationRoot::bookshelfStores();
    // Read from the root's stores, not from the instance that wrote them: this proves that there
    // is one set of data behind both.
    EXPECT_TRUE(stores.records.bookShelfProductsData().get().contains(QStringLiteral("101")));
    EXPECT_EQ(stores.themes.arrReaderThemesDownloading().get(), QStringList{QStringLiteral("t1")});
    EXPECT_EQ(LaunchContext::shared().launchBookID(), QStringLiteral("101"));
    EXPECT_TRUE(LaunchContext::shared().isProductLaunchInProgress());

    // The sign-out's release goes through the session's shelf.
    sessionShelf().releaseBookshelf();
    const auto fresh = BookshelfManager::singletonInstance();
    // The old instance is still held here, so a different pointer can only mean that a new object
    // was made.
    EXPECT_NE(fresh, old);
    EXPECT_TRUE(fresh->bookShelfProductsData().get().isEmpty());
    EXPECT_TRUE(fresh->dicProductDownloadCounter().get().isEmpty());
    EXPECT_TRUE(fresh->arrReaderThemesDownloading().get().isEmpty());
    // The old instance stays usable for its holder and sees the emptied holders.
    EXPECT_TRUE(old->bookShelfProductsData().get().isEmpty());
    // The launch context goes with the bookshelf, the tool's credentials and the flag too.
    const LaunchContext &launch = LaunchContext::shared();
    EXPECT_TRUE(launch.launchBookID().isEmpty());
    EXPECT_TRUE(launch.launchBookTitle().isEmpty());
    EXPECT_TRUE(launch.dicPSSData().isEmpty());
    EXPECT_FALSE(launch.isProductLaunchInProgress());
}

// Cleaning is narrower than the release: it empties the launched product's id, title, path and
// type, but leaves dicPSSData, which the release empties too.
TEST_F(BookshelfStateTest, CleaningTheLaunchContextKeepsTheToolCredentials)
{
    const auto bookshelf = BookshelfManager::singletonInstance();
    bookshelf->preserveLaunchProductID(QStringLiteral("7"));
    bookshelf->setLaunchBookTitle(QStringLiteral("Tides"));
    bookshelf->setLaunchedProductPath(QStringLiteral("/content/7"));
    bookshelf->setLaunchedProductType(QStringLiteral("video"));
    bookshelf->setDicPSSData({{QStringLiteral("toolName"), QStringLiteral("tool")}});
    // Called through the session's shelf while the values were set through the bookshelf, so the
    // test also covers the way between the two.
    sessionShelf().cleanLaunchProductID();
    const LaunchContext &launch = LaunchContext::shared();
    EXPECT_TRUE(launch.launchBookID().isEmpty());
    EXPECT_TRUE(launch.launchBookTitle().isEmpty());
    EXPECT_TRUE(launch.launchedProductPath().isEmpty());
    EXPECT_TRUE(launch.launchedProductType().isEmpty());
    EXPECT_EQ(bookshelf->dicPSSData().value(QStringLiteral("toolName")), QStringLiteral("tool"));
}

// Reads through the session's shelf what was put straight into the root's stores, then takes that
// shelf away to see what remains, and finally puts it back.
TEST_F(BookshelfStateTest, TheSessionReachesTheShelfTheRootHandedOver)
{
    BookshelfStores &stores = ApplicationRoot::bookshelfStores();
    stores.records.bookShelfProductsData().set(
        {{QStringLiteral("101"), {{QStringLiteral("title"), QStringLiteral("Tides")}}}});
    stores.records.bookShelfProductIDList().set({QStringLiteral("101")});
    stores.downloads.arrBooksDownloading().set({QStringLiteral("101")});

    // Taken before the exchange below, so this reference still means the root's shelf when the
    // test empties it at the end.
    SessionShelf &shelf = sessionShelf();
    EXPECT_EQ(shelf.productTitle(QStringLiteral("101")), QStringLiteral("Tides"));
    // An id without a record gives an empty title.
    EXPECT_TRUE(shelf.productTitle(QStringLiteral("102")).isEmpty());
    EXPECT_EQ(shelf.productsDownloading(), QStringList{QStringLiteral("101")});

    // Without it (the services alone) the least is done: no title, no products.
    SessionShelf *handedOver = setSessionShelf(nullptr);
    EXPECT_TRUE(sessionShelf().productTitle(QStringLiteral("101")).isEmpty());
    EXPECT_TRUE(sessionShelf().productsDownloading().isEmpty());
    // Left unset until the callback runs, so a request that never answers is told apart from one
    // that answers false.
    std::optional<bool> catalogueOk;
    // The answer is checked on the next line without running a queue, so the callback has to be
    // called before the request returns. That also keeps its reference to the local variable
    // valid.
    sessionShelf().manageCatalogueServiceRequest(1, [&](bool ok, int, const auto &) { catalogueOk = ok; });
    EXPECT_EQ(catalogueOk, false);
    // Put back for the tests that follow. The checks in between are EXPECTs, which do not return
    // early, so this line is reached even when one of them fails.
    setSessionShelf(handedOver);

    // Empties both the records and the list of ids, so no id is left pointing to a record that is
    // gone.
    shelf.emptyShelf();
    EXPECT_TRUE(stores.records.bookShelfProductsData().get().isEmpty());
    EXPECT_TRUE(stores.records.bookShelfProductIDList().get().isEmpty());
}
