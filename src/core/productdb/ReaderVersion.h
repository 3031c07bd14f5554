#pragma once

#include <QString>

// Version texts of the reader engine ("101.4", "52.9", "102.10"), compared
// component by component as numbers: "101.10" is newer than "101.9", which
// removing the dots would get wrong.
namespace ReaderVersion {

// Negative, zero or positive as a is older than, equal to or newer than b.
// Missing components count as 0; a component reads its leading digits.
int compare(const QString &a, const QString &b);
inline bool isAtLeast(const QString &version, const QString &minimum)
{
    return compare(version, minimum) >= 0;
}

} // namespace ReaderVersion
