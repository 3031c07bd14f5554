// Product records: link types, starting states and the keys a stored row names differently.
#include "core/bookshelf/ProductRecord.h"

#include <gtest/gtest.h>

namespace {

// Checks how a product type decides a record's starting state, and how values are read when a
// stored row names them differently. The helper reads seven fields through ProductRecords::text
// and joins them with blanks, so one text comparison covers a whole state. The first test
// classifies a type and then applies the starting state to a record holding nothing else; the
// second reads records with catalogue names and with row names through the same functions.
QString state(const ProductRecord &record)
{
    using namespace ProductRecordKeys;
    QStringList values;
    for (const char *key : {kIsProductDownloading, kIsProductDownloaded, kIsProductExtracted, kIsArchived,
                            kProductProgess, kTotalSize, kIsThumbnailDownloaded})
        values << ProductRecords::text(record, key);
    return values.join(QLatin1Char(' '));
}

} // namespace

TEST(ProductRecord, LinkTypesInAnyLetterCaseStartReady)
{
    // The whole text must match, apart from letter case: a trailing blank or the bare LTI is no
    // link.
    const struct
    {
        // A variant, so that an absent type and a number can be tried too.
        QVariant productType;
        bool link;
    } cases[] = {
        {QStringLiteral("EXT_RESOURCE"), true},
        {QStringLiteral("ext_resource"), true},
        {QStringLiteral("External Resources"), true},
        {QStringLiteral("EXTERNAL RESOURCES"), true},
        {QStringLiteral("Link"), true},
        {QStringLiteral("lti_tool"), true},
        {QStringLiteral("LTI_TOOL "), false},
        {QStringLiteral("LTI"), false},
        {QStringLiteral("ePub"), false},
        {QVariant(), false},
        {42, false},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(ProductRecords::isLinkType(c.productType), c.link) << c.productType.toString().toStdString();
        ProductRecord record{{QLatin1String(ProductRecordKeys::kProductType), c.productType}};
        ProductRecords::applyStartingState(record);
        // The values stand in the helper's key order. A link starts as downloaded, extracted and
        // not archived, since it has nothing to fetch; both kinds start with progress -1.
        EXPECT_EQ(state(record), c.link ? QStringLiteral("true true true false -1 null true")
                                        : QStringLiteral("false false false true -1 null true"))
            << c.productType.toString().toStdString();
    }
}

TEST(ProductRecord, ReadersAcceptTheStoredRowNames)
{
    using namespace ProductRecordKeys;
    const ProductRecord fromCatalogue{{QLatin1String(kIsbn13), QStringLiteral("9780000000001")},
                                      {QLatin1String(kIsThumbnailDownloaded), QStringLiteral("true")}};
    const ProductRecord fromRow{{QLatin1String(kStoredIsbn13), QStringLiteral("9780000000002")},
                                {QLatin1String(kStoredIsThumbnailDownloaded), QStringLiteral("false")}};
    EXPECT_EQ(ProductRecords::isbn13(fromCatalogue), QStringLiteral("9780000000001"));
    EXPECT_TRUE(ProductRecords::isThumbnailDownloaded(fromCatalogue));
    EXPECT_EQ(ProductRecords::isbn13(fromRow), QStringLiteral("9780000000002"));
    EXPECT_FALSE(ProductRecords::isThumbnailDownloaded(fromRow));
    // A row may hold 1 instead of true, and both must count.
    EXPECT_TRUE(ProductRecords::isThumbnailDownloaded(
        ProductRecord{{QLatin1String(kStoredIsThumbnailDownloaded), QStringLiteral("1")}}));
    // A catalogue entry's isbn may be a number.
    EXPECT_EQ(ProductRecords::isbn13(ProductRecord{{QLatin1String(kIsbn13), 9780000000003LL}}),
              QStringLiteral("9780000000003"));
    // No ISBN gives this text and not an empty one, so a test for emptiness does not detect it.
    EXPECT_EQ(ProductRecords::isbn13(ProductRecord{}), QStringLiteral("(null)"));
}
