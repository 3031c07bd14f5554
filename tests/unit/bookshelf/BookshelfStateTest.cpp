// The shared bookshelf object: tenant defaults, collections and its release.
#include "FreshBookshelf.h"
#include "core/app/DodiziManager.h"
#include "core/bookshelf/BookshelfManager.h"
#include "core/services/TenantSettingsManager.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace {

// Module configuration with the named switches on (and nothing else).
void switchesOn(std::initializer_list<const char *> features)
{
    QVariantMap switches;
    for (const char *feature : features)
        switches.insert(QLatin1String(feature), QVariantMap{{QStringLiteral("visibilty"), true}});
    SettingsStore::shared().dicBookshelfConfigParamInfo().replace(switches);
}

using BookshelfStateTest = FreshBookshelf;

} // namespace

TEST_F(BookshelfStateTest, SortOrderFromTheFirstSwitchThatIsOn)
{
    using namespace FeatureIds;
    const struct
    {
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
        bookshelf->setBookShelfDataDefaultSortType(QStringLiteral("chosen by the user"));
        bookshelf->configureDefaultSortTypeForMultiTenant();
        EXPECT_EQ(bookshelf->bookShelfDataDefaultSortType(), c.sort) << c.on.size();
    }
    // The texts are the sort menu's own, not the keys.
    EXPECT_NE(CustomLocalizedString("ID_LABEL_OPTIONS_MENU_THEME"), QStringLiteral("ID_LABEL_OPTIONS_MENU_THEME"));
}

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
        bookshelf->setSelectedResourceType(7);
        bookshelf->configureDefaultResourceTypeForMultiTenant();
        EXPECT_EQ(bookshelf->selectedResourceType(), c.type) << c.on.size();
    }
}

TEST_F(BookshelfStateTest, ReleaseGivesAFreshInstanceWhileHoldersKeepTheOldOne)
{
    auto old = BookshelfManager::singletonInstance();
    EXPECT_EQ(BookshelfManager::singletonInstance(), old);
    old->bookShelfProductsData().modify([](auto &records) {
        records.insert(QStringLiteral("101"), ProductRecord{{QStringLiteral("title"), 1}});
    });
    old->dicProductDownloadCounter().modify([](auto &counter) {
        counter.insert(QStringLiteral("101"), QStringLiteral("101"));
        counter.insert(QStringLiteral("101"), QStringLiteral("101")); // counted once
    });
    EXPECT_EQ(old->dicProductDownloadCounter().get().size(), 1);

    // The sign-out's release goes through the session hook.
    sessionDependencies().releaseBookshelf();
    const auto fresh = BookshelfManager::singletonInstance();
    EXPECT_NE(fresh, old);
    EXPECT_TRUE(fresh->bookShelfProductsData().get().isEmpty());
    EXPECT_EQ(old->bookShelfProductsData().get().size(), 1); // still alive for its holder
    EXPECT_TRUE(fresh->dicProductDownloadCounter().get().isEmpty());
}
