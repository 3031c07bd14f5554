// The product kind read from "productType": the letter case rule of each name.
#include "core/util/ProductKind.h"

#include <gtest/gtest.h>

TEST(ProductKind, EachNameKeepsItsCaseRule)
{
    // Two matching rules stand side by side: some names need their exact spelling, so EBOOK and
    // epub fall to Other, while others are known in any case. Merging the rules would make rows
    // here fail. Spaces are not trimmed, and an absent value or a number gives Other instead of an
    // error, which is why the column holds QVariant and not a text.
    const struct
    {
        QVariant type;
        ProductKind kind;
    } cases[] = {
        {QStringLiteral("ebook"), ProductKind::Ebook},
        {QStringLiteral("ePub"), ProductKind::EPub},
        // The reader's books, media, simulations and games match exactly.
        {QStringLiteral("EBOOK"), ProductKind::Other},
        {QStringLiteral("epub"), ProductKind::Other},
        {QStringLiteral("audio"), ProductKind::Audio},
        {QStringLiteral("Video"), ProductKind::Other},
        {QStringLiteral("simulation"), ProductKind::Simulation},
        {QStringLiteral("Game"), ProductKind::Other},
        // Courses, documents and links match in any case.
        {QStringLiteral("COURSE"), ProductKind::Course},
        {QStringLiteral("PDF"), ProductKind::Document},
        {QStringLiteral("Docx"), ProductKind::Document},
        {QStringLiteral("external resources"), ProductKind::ExternalResource},
        {QStringLiteral("ext_resource"), ProductKind::ExternalResource},
        {QStringLiteral("LINK"), ProductKind::Link},
        {QStringLiteral("lti_tool"), ProductKind::LtiTool},
        {QStringLiteral(" ebook"), ProductKind::Other},
        {QVariant(), ProductKind::Other},
        {QVariant(7), ProductKind::Other},
    };
    for (const auto &c : cases) {
        // Puts the row's text into the failure message, since the loop would otherwise not show
        // which row failed.
        SCOPED_TRACE(c.type.toString().toStdString());
        EXPECT_EQ(productKindOf(c.type), c.kind);
    }
}

TEST(ProductKind, GroupsAndNames)
{
    EXPECT_TRUE(isReaderBook(ProductKind::Ebook));
    EXPECT_TRUE(isReaderBook(ProductKind::EPub));
    EXPECT_FALSE(isReaderBook(ProductKind::Document));
    EXPECT_TRUE(isAudioOrVideo(ProductKind::Video));
    EXPECT_FALSE(isAudioOrVideo(ProductKind::Ebook));
    for (ProductKind link : {ProductKind::ExternalResource, ProductKind::Link, ProductKind::LtiTool})
        EXPECT_TRUE(isLinkKind(link));
    EXPECT_FALSE(isLinkKind(ProductKind::Course));
    // A named kind reads back as itself.
    for (ProductKind kind : {ProductKind::Ebook, ProductKind::EPub, ProductKind::Audio, ProductKind::Course,
                             ProductKind::ExternalResource, ProductKind::Link, ProductKind::LtiTool})
        EXPECT_EQ(productKindOf(productTypeName(kind)), kind);
    // PDF and Docx both lead to Document, and unknown names lead to Other, so neither kind has a
    // single name to give back. The empty text says so, and the round trip above leaves both out.
    EXPECT_TRUE(productTypeName(ProductKind::Document).isEmpty());
    EXPECT_TRUE(productTypeName(ProductKind::Other).isEmpty());
}
