#pragma once

#include "core/util/ValueText.h"

#include <QVariant>

namespace ReaderBookType {

// "ebook" or "ePub" (exact): the types the reader opens. The reader refuses a
// book without its reader theme, so these are also the types whose theme is
// fetched when they are unpacked and kept up to date after a sign-in.
inline bool isReaderBook(const QVariant &productType)
{
    const QString type = ValueText::textForm(productType);
    return type == QLatin1String("ebook") || type == QLatin1String("ePub");
}

} // namespace ReaderBookType
