#pragma once

#include <QString>

// Test data is written as UTF-8 literals; QStringLiteral would not take a
// non-ASCII narrow literal in every place, so tests say s("...").
inline QString s(const char *text)
{
    return QString::fromUtf8(text);
}
