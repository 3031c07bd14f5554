#pragma once

#include <QByteArray>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

#include <optional>

// Safe tests and accessors on texts, data, dictionaries and lists, so that
// absent values, "null" placeholders and reads past the end never stop the
// program. An absent value is modelled as std::nullopt or a null QString.
namespace Validity {

// False for an absent or empty text and for "null"/"(null)" in any letter case;
// nothing is trimmed.
bool isStringValid(const QString &text);
bool isStringValid(const std::optional<QString> &text);
// The UTF-16 code unit at the index, 0 past the end.
char16_t characterAtIndexFailSafe(const QString &text, qsizetype index);
// The text without any ":".
QString removeSpecialCharacters(const QString &text);
// Present and at least one byte.
bool isValid(const QByteArray &data);
bool isValid(const std::optional<QByteArray> &data);
// Stores the object (or "" when absent) under a present key.
void setValidObject(QVariantMap &dictionary, const std::optional<QVariant> &object, const std::optional<QString> &key);
// Stores a present value, or removes the key for an absent one, when the key
// is a valid text; otherwise leaves the dictionary as it is.
void setValueForValidKey(QVariantMap &dictionary, const std::optional<QVariant> &value, const QString &key);
// The element at the index, nothing past the end.
std::optional<QVariant> customObjectAtIndex(const QVariantList &list, qsizetype index);

} // namespace Validity
