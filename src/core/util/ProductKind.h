#pragma once

#include <QString>
#include <QVariant>

// What a product is, read once from its record's "productType" and tested by
// kind everywhere after. Each name keeps the letter case rule the opening has
// always used: the reader's books, audio, video, "simulation" and "game" match
// exactly; "course", the documents and the links match in any case.
enum class ProductKind {
    Ebook,            // "ebook"
    EPub,             // "ePub"
    Audio,            // "audio"
    Video,            // "video"
    Simulation,       // "simulation"
    Game,             // "game"
    Course,           // "course"
    Document,         // "pdf", "excel", "word", "doc", "docx", "ppt", "pptx", "xls", "xlsx"
    ExternalResource, // "EXT_RESOURCE" or "External Resources"
    Link,             // "link"
    LtiTool,          // "LTI_TOOL"
    Other,            // anything else, nothing opens it
};

ProductKind productKindOf(const QString &productType);
// The record's value read as text first (a missing value is no kind).
ProductKind productKindOf(const QVariant &productType);

// The reader opens these; they are also the products whose reader theme is
// fetched when they are unpacked and kept up to date after a sign-in.
bool isReaderBook(ProductKind kind);
bool isAudioOrVideo(ProductKind kind);
// Opened by the external tool's credentials, the browser or the LTI launcher.
bool isLinkKind(ProductKind kind);

// The type's name as the server writes it ("ebook", "ePub", ...); empty for
// Document and Other, which stand for several names.
QString productTypeName(ProductKind kind);
