#pragma once

#include <QByteArray>
#include <QString>
#include <QVariant>

#include <optional>

// Property lists (XML and binary) read as QVariant, written as XML.
// Dictionaries become QVariantMap, arrays QVariantList, strings QString,
// integers qint64, reals double, booleans bool, dates QDateTime, data QByteArray.
namespace PropertyList {

// Parses XML or binary property-list bytes; nothing for empty or damaged input.
std::optional<QVariant> fromBytes(const QByteArray &bytes);
// Reads a file; nothing when it is missing, empty, a folder or damaged.
std::optional<QVariant> readFile(const QString &path);
// Reads a file whose root must be a dictionary.
std::optional<QVariantMap> readDictionary(const QString &path);

// XML form of the value. Values a property list can't hold (null, invalid)
// are dropped from their container instead of failing the whole write.
QByteArray toXml(const QVariant &value);
// Writes the XML form atomically.
[[nodiscard]] bool writeFile(const QString &path, const QVariant &value, QString *error = nullptr);

} // namespace PropertyList
