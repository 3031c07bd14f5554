// Which reader theme ids may name files of the themes folder.
#include "core/util/SafePath.h"

#include <gtest/gtest.h>

TEST(SafePath, ThemeIdsNameAFileOnlyInTheirPlainForm)
{
    // Dots are refused as whole names: "." and ".." fail, while "..." and ".t1" pass. A slash, a
    // backslash, a space or a non-ASCII letter is enough to fail an id.
    const struct
    {
        const char *id;
        bool safe;
    } cases[] = {
        {"", false},           {".", false},   {"..", false},   {"../x", false},
        {"a/b", false},        {"t 1", false}, {"t\\1", false}, {"t1", true},
        {"Theme_2.0-b", true}, {"...", true},  {".t1", true},   {"\xc3\xa9t\xc3\xa9", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(SafePath::isSafeThemeId(QString::fromUtf8(c.id)), c.safe) << c.id;
}
