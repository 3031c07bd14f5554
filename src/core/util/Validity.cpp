/*
 * Guards for texts, byte arrays, dictionaries and lists, which answer a missing value or an index
 * out of range with false, 0 or nothing. The optional overloads test for presence first, then hand
 * the content to the plain overload.
 */
#include "core/util/Validity.h"

namespace Validity {

bool isStringValid(const QString &text)
{
    if (text.isEmpty())
        return false;
    if (text.compare(QLatin1String("null"), Qt::CaseInsensitive) == 0)
        return false;
    if (text.compare(QLatin1String("(null)"), Qt::CaseInsensitive) == 0)
        return false;
    return true;
}

bool isStringValid(const std::optional<QString> &text)
{
    return text && isStringValid(*text);
}

char16_t characterAtIndexFailSafe(const QString &text, qsizetype index)
{
    if (index < 0 || index >= text.size())
        return 0;
    return text.at(index).unicode();
}

QString removeSpecialCharacters(const QString &text)
{
    QString result = text;
    result.remove(QLatin1Char(':'));
    return result;
}

bool isValid(const QByteArray &data)
{
    return !data.isEmpty();
}

bool isValid(const std::optional<QByteArray> &data)
{
    return data && isValid(*data);
}

// Only the presence of the key is tested, so an empty or "null" key is accepted here, unlike in
// setValueForValidKey.
void setValidObject(QVariantMap &dictionary, const std::optional<QVariant> &object, const std::optional<QString> &key)
{
    if (!key)
        return;
    dictionary.insert(*key, object ? *object : QVariant(QString()));
}

void setValueForValidKey(QVariantMap &dictionary, const std::optional<QVariant> &value, const QString &key)
{
    if (!isStringValid(key))
        return;
    if (value)
        dictionary.insert(key, *value);
    else
        dictionary.remove(key);
}

// An invalid QVariant stored in the list still comes back as a present optional; nullopt means a
// bad index.
std::optional<QVariant> customObjectAtIndex(const QVariantList &list, qsizetype index)
{
    if (index < 0 || index >= list.size())
        return std::nullopt;
    return list.at(index);
}

} // namespace Validity
