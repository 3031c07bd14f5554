#pragma once

#include <QByteArray>
#include <QString>
#include <QVariantMap>

#include <optional>

// Turns an XML document into a dictionary: the children of the root element
// are the top-level keys; an element holding only text becomes that text,
// trimmed; an element with child elements becomes a dictionary of them;
// an element without content is dropped; siblings of one name become a list;
// comments are dropped.
namespace XmlDictionary {

std::optional<QVariantMap> fromBytes(const QByteArray &xml);
std::optional<QVariantMap> fromFile(const QString &path);

} // namespace XmlDictionary
