/*
 * Converts XML to nested QVariant values with one recursive descent over a stream reader.
 * fromFile() hands its bytes to fromBytes(), which finds the root and lets readElement() consume
 * each element up to its end tag. Failure travels up through the shared ok flag, because an
 * invalid QVariant already means "empty".
 */
#include "platform/XmlDictionary.h"

#include <QFile>
#include <QSet>
#include <QXmlStreamReader>

namespace {

// Reads the content of the current element; returns an invalid QVariant when
// it is empty. The reader stands on the element's start tag.
QVariant readElement(QXmlStreamReader &reader, bool &ok)
{
    QString text;
    QVariantMap children;
    QSet<QString> listKeys;
    bool hasChildren = false;
    while (!reader.atEnd()) {
        const auto token = reader.readNext();
        if (token == QXmlStreamReader::StartElement) {
            hasChildren = true;
            // This is the local name, so elements that differ only in their namespace prefix share
            // a key.
            const QString name = reader.name().toString();
            const QVariant value = readElement(reader, ok);
            if (!ok)
                return {};
            if (!value.isValid())
                continue;
            // The second sibling turns the value into a list and later ones extend it: 1, 2, 3
            // goes from "1" to ["1", "2"] to ["1", "2", "3"].
            if (children.contains(name)) {
                QVariantList list =
                    listKeys.contains(name) ? children.value(name).toList() : QVariantList{children.value(name)};
                list.append(value);
                children.insert(name, list);
                listKeys.insert(name);
            } else {
                children.insert(name, value);
            }
        } else if (token == QXmlStreamReader::Characters) {
            text += reader.text();
        } else if (token == QXmlStreamReader::EndElement) {
            break;
        }
    }
    // atEnd() is also true after a parse error, so the loop's end alone proves nothing.
    if (reader.hasError()) {
        ok = false;
        return {};
    }
    // Text mixed with child elements is dropped, and an element whose children were all empty
    // counts as empty itself.
    if (hasChildren)
        return children.isEmpty() ? QVariant() : QVariant(children);
    const QString trimmed = text.trimmed();
    return trimmed.isEmpty() ? QVariant() : QVariant(trimmed);
}

} // namespace

namespace XmlDictionary {

std::optional<QVariantMap> fromBytes(const QByteArray &xml)
{
    QXmlStreamReader reader(xml);
    while (!reader.atEnd()) {
        if (reader.readNext() == QXmlStreamReader::StartElement) {
            bool ok = true;
            const QVariant root = readElement(reader, ok);
            if (!ok)
                return std::nullopt;
            // Anything after the root element must still be well formed.
            while (!reader.atEnd())
                reader.readNext();
            if (reader.hasError())
                return std::nullopt;
            // A root that holds only text, or nothing, gives an empty map rather than a failure.
            return root.typeId() == QMetaType::QVariantMap ? root.toMap() : QVariantMap();
        }
    }
    return std::nullopt;
}

std::optional<QVariantMap> fromFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return fromBytes(file.readAll());
}

} // namespace XmlDictionary
