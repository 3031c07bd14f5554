#pragma once

#include <QString>

// Version texts of the reader engine ("101.4", "52.9", "102.5") are decimal
// numbers, compared by their exact value: 100.25 < 101.4 = 101.40 < 101.45 <
// 101.5. Read in the C locale whatever the user's: the leading digits, then
// a "." and the digits after it; anything after that is ignored, and a text
// without digits counts as 0.
namespace ReaderVersion {

// Negative, zero or positive as a is older than, equal to or newer than b.
int compare(const QString &a, const QString &b);
inline bool isAtLeast(const QString &version, const QString &minimum)
{
    return compare(version, minimum) >= 0;
}

} // namespace ReaderVersion
