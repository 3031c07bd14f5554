#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// Property lists for tests of the settings-file reader: a small binary
// writer, and the hostile files that once stopped the application.
namespace PropertyListSamples {

// Assembles a binary property list ("bplist00") from encoded objects:
// one-byte references, two-byte offsets.
inline QByteArray binary(const QList<QByteArray> &objects, int root = 0)
{
    QByteArray out("bplist00");
    QList<int> offsets;
    for (const QByteArray &object : objects) {
        offsets.append(int(out.size()));
        out += object;
    }
    const qint64 table = out.size();
    for (int offset : offsets) {
        out += char(offset >> 8);
        out += char(offset & 0xFF);
    }
    out += QByteArray(6, '\0');
    out += char(2); // offset size
    out += char(1); // reference size
    auto bigEndian64 = [&out](quint64 value) {
        for (int shift = 56; shift >= 0; shift -= 8)
            out += char((value >> shift) & 0xFF);
    };
    bigEndian64(quint64(objects.size()));
    bigEndian64(quint64(root));
    bigEndian64(quint64(table));
    return out;
}

// An ASCII string object (up to 14 characters).
inline QByteArray ascii(const char *text)
{
    const QByteArray bytes(text);
    return char(0x50 | bytes.size()) + bytes;
}

// Settings whose user name holds a NUL character (a UTF-16 string): libplist
// asserts on reading it back.
inline QByteArray nulInsideAString()
{
    const QByteArray root = QByteArray::fromHex("d201020304");             // {1: 3, 2: 4}
    const QByteArray name = QByteArray::fromHex("65005a006f00eb00000078"); // "Zoë\0x", UTF-16
    return binary({root, ascii("AppleLanguage"), ascii("User Name"), ascii("en"), name});
}

// XML whose values nest `depth` arrays deep under the root dictionary.
inline QByteArray deepXml(int depth)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict><key>deep</key>" +
           QByteArray("<array>").repeated(depth) + QByteArray("</array>").repeated(depth) + "</dict></plist>";
}

// A dictionary of 15 entries that all refer to one array of 15 references to
// one array … four levels down to one string: a couple of hundred bytes that
// libplist expands into about 760,000 values, one copy per reference.
inline QByteArray sharedObjectBomb()
{
    QList<QByteArray> objects;
    QByteArray dict("\xdf\x10\x0f", 3); // dictionary, 15 entries
    for (int i = 0; i < 15; ++i)
        dict += char(1 + i); // keys: objects 1 … 15
    for (int i = 0; i < 15; ++i)
        dict += char(16); // values: all object 16
    objects.append(dict);
    for (int i = 0; i < 15; ++i)
        objects.append(ascii(QByteArray("k").append(QByteArray::number(i)).constData()));
    const int levels = 4;
    for (int level = 0; level < levels; ++level) {
        QByteArray array("\xaf\x10\x0f", 3); // array, 15 items
        array += QByteArray(15, char(17 + level));
        objects.append(array); // objects 16 … 19, each referring to the next
    }
    objects.append(ascii("x")); // object 20
    return binary(objects);
}

} // namespace PropertyListSamples
