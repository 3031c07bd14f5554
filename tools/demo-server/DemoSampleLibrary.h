#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>

// The demo library's product packages, written with minizip: real packages
// that unpack into the folder named by the product id, and hostile or damaged
// ones that a careful unpacker refuses whole. Every package is made from its
// arguments alone, so two runs write the same bytes.
namespace DemoSampleLibrary {

// What is wrong with a hostile package. Each is a reader book of the product
// with one fault; the escaping names all aim at "x" beside the folder that
// holds the product folders (the content folder's parent, for the client).
enum class Hostile {
    Truncated,        // the book cut off in the middle: no central directory
    CrcMismatch,      // a page whose data does not match its CRC
    NoTopFolder,      // the book's files without the "<id>/" folder around them
    OtherProduct,     // the book plus "102/index.html"
    ParentTraversal,  // the book plus "../x"
    AbsoluteName,     // the book plus an absolute name ("/tmp/abs" unless told)
    Backslash,        // the book plus "<id>\..\..\x"
    Symlink,          // the book plus "<id>/escape", a link to "../../x"
    TooManyEntries,   // 100,001 entries (more than the unpacker takes)
    InflatesPastSize, // a page that inflates to twice its declared size
};

inline constexpr char kAbsoluteName[] = "/tmp/abs";
inline constexpr int kTooManyEntries = 100001;

// A short name of the fault, for logs and test messages.
const char *hostileName(Hostile kind);

// Each writes the package at path (replacing a file there); false when the
// file could not be written.

// A reader book ("ebook", "ostrel"): "<id>/index.html" with pages, styles,
// scripts and pictures under "<id>/pages", "styles", "scripts", "images".
bool writeReaderBook(const QString &path, const QString &productId);
// A video: "<id>/index.html", "<id>/media/clip.mp4" and its poster picture.
bool writeVideoPackage(const QString &path, const QString &productId);
// Any other product: "<id>/index.html".
bool writePagePackage(const QString &path, const QString &productId);
// The package of a catalogue entry, chosen by its "productType" and
// "renderMetadata"; an ePub served from an address ("downloadPath") gets the
// hostile start page of DemoHostilePage.
bool writeProductPackage(const QString &path, const QJsonObject &entry);
// A hostile package of the product.
bool writeHostilePackage(const QString &path, Hostile kind, const QString &productId,
                         const QByteArray &absoluteName = kAbsoluteName);

} // namespace DemoSampleLibrary
