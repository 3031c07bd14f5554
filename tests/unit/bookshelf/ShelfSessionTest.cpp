// What the walk of the thumbnail step does with a product, and the header's
// assessment button test.
#include "core/bookshelf/BookshelfManager.h"
#include "core/bookshelf/ProductThumbnailDownload.h"
#include "core/state/SettingsStore.h"
#include "core/util/LocalizedStrings.h"
#include "support/FreshBookshelf.h"
#include "support/TestSupport.h"
#include "support/TestText.h"

#include <gtest/gtest.h>

namespace {

using Group = ProductThumbnailDownload::ThumbnailGroup;

// A missing picture, grid or list, gives Download whatever the versions say. With both on disk the
// two versions are compared as numbers rounded to two places: equal gives Update, different gives
// UpdateThumbnails. So 1.001 against 1 is equal, while 2 against 1 is not.
TEST(ThumbnailGroups, PicturesOnDiskAndVersionsDecide)
{
    const struct
    {
        const char *name;
        bool grid, list;
        // A QVariant, since the entry's version can be text, a number or absent; the invalid
        // QVariant stands for absent.
        QVariant entryVersion;
        QString storedVersion;
        Group expected;
    } cases[] = {
        {"grid missing", false, true, s("1"), s("1"), Group::Download},
        {"list missing", true, false, s("1"), s("1"), Group::Download},
        {"both missing", false, false, QVariant(), QString(), Group::Download},
        {"same version", true, true, s("1"), s("1"), Group::Update},
        {"1.5 as a number against 1.50", true, true, 1.5, s("1.50"), Group::Update},
        {"no version on either side", true, true, QVariant(), s(""), Group::Update},
        {"text without a number counts as 0", true, true, s("new"), s("0"), Group::Update},
        {"leading number of a text", true, true, s("2.0b"), s("2"), Group::Update},
        {"entry rounded to two places", true, true, s("1.001"), s("1"), Group::Update},
        {"newer version", true, true, s("2"), s("1"), Group::UpdateThumbnails},
        {"version taken away", true, true, QVariant(), s("1"), Group::UpdateThumbnails},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ProductThumbnailDownload::thumbnailGroup(c.grid, c.list, c.entryVersion, c.storedVersion), c.expected)
            << c.name;
}

using ShelfSession = FreshBookshelf;

// The button needs both an individual user and at least one assessment on the shelf. The product
// type is matched without regard to case; a missing user type counts as not individual.
TEST_F(ShelfSession, AssessmentButtonOnlyForAnIndividualUserWithAnAssessment)
{
    const struct
    {
        const char *userTypeKey;
        const char *productType;
        bool expected;
    } cases[] = {
        {"ID_USER_IND_USER_TYPE", "ASSESSMENT", true},
        {"ID_USER_IND_USER_TYPE", "assessment", true},
        {"ID_USER_TEACHER_TYPE", "assessment", false},
        {"ID_USER_IND_USER_TYPE", "ebook", false},
        {nullptr, "assessment", false},
    };
    for (const auto &c : cases) {
        // The settings are shared by all rows, so each row either sets the key or removes it.
        // Without the removal the last row would still see the individual type of the row before
        // it.
        auto &settings = SettingsStore::shared().dicAppSettings();
        if (c.userTypeKey)
            settings.setValue(CustomLocalizedString("ID_USERDETAIL_TYPE"), CustomLocalizedString(c.userTypeKey));
        else
            settings.remove(CustomLocalizedString("ID_USERDETAIL_TYPE"));
        const auto bookshelf = BookshelfManager::singletonInstance();
        // Product 1 is an ebook in every row, so a true answer can come from product 2 only.
        bookshelf->bookShelfProductsData().set({
            {s("1"), {{s("productType"), s("ebook")}}},
            {s("2"), {{s("productType"), QString::fromLatin1(c.productType)}}},
        });
        EXPECT_EQ(bookshelf->shouldShowAssesmentIconToTeacherTypeUser(), c.expected)
            << (c.userTypeKey ? c.userTypeKey : "no user type") << " " << c.productType;
    }
    // An empty shelf has none.
    BookshelfManager::singletonInstance()->bookShelfProductsData().set({});
    // The last row removed the user type. It is set again so that the false below comes from the
    // empty shelf and not from the user.
    SettingsStore::shared().dicAppSettings().setValue(CustomLocalizedString("ID_USERDETAIL_TYPE"),
                                                      CustomLocalizedString("ID_USER_IND_USER_TYPE"));
    EXPECT_FALSE(BookshelfManager::singletonInstance()->shouldShowAssesmentIconToTeacherTypeUser());
}

} // namespace
