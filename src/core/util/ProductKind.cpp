/*
 * Maps the product type text of a record to a ProductKind and back through one table. Reading
 * compares the text with the rows in turn and takes the first match; naming a kind searches the
 * same rows by kind. The remaining functions sort kinds into broader groups.
 */
#include "core/util/ProductKind.h"

#include "core/util/ValueText.h"

#include <array>

namespace {

struct Name
{
    const char *text;
    ProductKind kind;
    Qt::CaseSensitivity match;
};

// The count has to equal the number of rows: a spare one would have a null text, match an empty
// type and read as Ebook. Order matters too, as productTypeName() returns the first row of a kind,
// "EXT_RESOURCE" before "External Resources".
constexpr std::array<Name, 20> kNames = {{
    {"ebook", ProductKind::Ebook, Qt::CaseSensitive},
    {"ePub", ProductKind::EPub, Qt::CaseSensitive},
    {"audio", ProductKind::Audio, Qt::CaseSensitive},
    {"video", ProductKind::Video, Qt::CaseSensitive},
    {"simulation", ProductKind::Simulation, Qt::CaseSensitive},
    {"game", ProductKind::Game, Qt::CaseSensitive},
    {"course", ProductKind::Course, Qt::CaseInsensitive},
    {"pdf", ProductKind::Document, Qt::CaseInsensitive},
    {"excel", ProductKind::Document, Qt::CaseInsensitive},
    {"word", ProductKind::Document, Qt::CaseInsensitive},
    {"doc", ProductKind::Document, Qt::CaseInsensitive},
    {"docx", ProductKind::Document, Qt::CaseInsensitive},
    {"ppt", ProductKind::Document, Qt::CaseInsensitive},
    {"pptx", ProductKind::Document, Qt::CaseInsensitive},
    {"xls", ProductKind::Document, Qt::CaseInsensitive},
    {"xlsx", ProductKind::Document, Qt::CaseInsensitive},
    {"EXT_RESOURCE", ProductKind::ExternalResource, Qt::CaseInsensitive},
    {"External Resources", ProductKind::ExternalResource, Qt::CaseInsensitive},
    {"link", ProductKind::Link, Qt::CaseInsensitive},
    {"LTI_TOOL", ProductKind::LtiTool, Qt::CaseInsensitive},
}};

} // namespace

ProductKind productKindOf(const QString &productType)
{
    for (const Name &name : kNames) {
        // The whole text must match under the row's own case rule: "PDF" is a Document, but
        // "Ebook" falls through to Other.
        if (productType.compare(QLatin1String(name.text), name.match) == 0)
            return name.kind;
    }
    return ProductKind::Other;
}

ProductKind productKindOf(const QVariant &productType)
{
    return productKindOf(ValueText::textForm(productType));
}

bool isReaderBook(ProductKind kind)
{
    return kind == ProductKind::Ebook || kind == ProductKind::EPub;
}

bool isAudioOrVideo(ProductKind kind)
{
    return kind == ProductKind::Audio || kind == ProductKind::Video;
}

bool isLinkKind(ProductKind kind)
{
    return kind == ProductKind::ExternalResource || kind == ProductKind::Link || kind == ProductKind::LtiTool;
}

QString productTypeName(ProductKind kind)
{
    // Without this the loop would answer "pdf" for any document.
    if (kind == ProductKind::Document)
        return {};
    // The first name of a kind is the one the server writes.
    for (const Name &name : kNames) {
        if (name.kind == kind)
            return QString::fromLatin1(name.text);
    }
    return {};
}
