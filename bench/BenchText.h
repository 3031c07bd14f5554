#pragma once

#include <QString>

// Benchmark data is written as UTF-8 literals: s("...").
inline QString s(const char *text)
{
    return QString::fromUtf8(text);
}
