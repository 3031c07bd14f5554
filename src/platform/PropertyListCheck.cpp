/*
 * Decides whether property-list bytes may go on to libplist, without building the values. The
 * binary check reads the trailer, checks the bounds of each object it reaches, and walks the
 * references as a tree, counting a shared object each time it is met. The XML check scans the
 * markup for NULs, unterminated constructs, nesting and the number of elements. Both take their
 * limits from PropertyList and stop at the first problem with a failure Status; other errors in
 * the content are left to the parser.
 */
#include "platform/PropertyListCheck.h"

#include "platform/PropertyList.h"

#include <cstring>
#include <vector>

namespace {

Status refused(const char *why)
{
    return Status::failure(QString::fromLatin1(why));
}

// ---------------------------------------------------------------------------
// Binary form: "bplist00", objects, an offset table, a 32-byte trailer.

constexpr qsizetype kHeaderSize = 8;
constexpr qsizetype kTrailerSize = 32;

// The caller makes sure that size bytes can be read at p and that size is at most 8. Bytes 01 02
// give 258.
quint64 readBigEndian(const uchar *p, unsigned size)
{
    quint64 value = 0;
    for (unsigned i = 0; i < size; ++i)
        value = (value << 8) | p[i];
    return value;
}

bool isPowerOfTwoSize(unsigned size)
{
    return size == 1 || size == 2 || size == 4 || size == 8;
}

// Object marker kinds (high nibble) that a settings file may hold.
enum Kind : uchar {
    kSimple = 0x0, // false, true
    kInteger = 0x1,
    kReal = 0x2,
    kDate = 0x3,
    kData = 0x4,
    kAscii = 0x5,
    kUtf16 = 0x6,
    kArray = 0xA,
    kDict = 0xD,
};

struct Object
{
    uchar kind = 0;
    // For a dictionary this counts pairs, so it has twice as many references.
    quint64 count = 0;   // elements, characters or bytes
    // Counted from the start of the file; stays 0 for simple values and numbers, whose content is
    // not looked at.
    quint64 payload = 0; // offset of the references or bytes
};

// Keeps a pointer into the caller's bytes, which must outlive the checker. check fills in the
// trailer fields first, because shape and walk compute their offsets from them.
class BinaryChecker
{
public:
    explicit BinaryChecker(const QByteArray &bytes)
        : m_data(reinterpret_cast<const uchar *>(bytes.constData())), m_size(quint64(bytes.size()))
    {
    }

    Status check()
    {
        // Must come first: with fewer bytes the trailer pointer below would lie before the start
        // of the data.
        if (m_size < quint64(kHeaderSize + kTrailerSize))
            return refused("binary property list too short");
        if (std::memcmp(m_data, "bplist00", kHeaderSize) != 0)
            return refused("unknown binary property-list version");
        const uchar *trailer = m_data + m_size - kTrailerSize;
        // Bytes 6 and 7 give the width of a table entry and of a reference. Three 8-byte numbers
        // follow: object count, root index and table offset.
        m_offsetSize = trailer[6];
        m_refSize = trailer[7];
        m_count = readBigEndian(trailer + 8, 8);
        const quint64 root = readBigEndian(trailer + 16, 8);
        m_tableOffset = readBigEndian(trailer + 24, 8);
        const quint64 tableLimit = m_size - kTrailerSize;
        if (!isPowerOfTwoSize(m_offsetSize) || !isPowerOfTwoSize(m_refSize))
            return refused("bad offset or reference size");
        if (m_tableOffset < quint64(kHeaderSize) || m_tableOffset > tableLimit)
            return refused("offset table outside the file");
        // Dividing avoids the overflow that multiplying a huge count could cause. With 20 bytes of
        // room and 2-byte offsets, at most 10 objects pass. This also bounds the two vectors below
        // by the file size.
        if (m_count == 0 || m_count > (tableLimit - m_tableOffset) / m_offsetSize)
            return refused("bad object count");
        if (root >= m_count)
            return refused("root object out of range");
        m_shape.assign(size_t(m_count), {});
        m_shapeKnown.assign(size_t(m_count), false);
        return walk(root);
    }

private:
    // Reads and checks one object's marker and extent (once per object).
    Status shape(quint64 index, Object &out)
    {
        // A shared object can be reached many times; keeping its extent means its text is scanned
        // for NULs only once.
        if (m_shapeKnown[size_t(index)]) {
            out = m_shape[size_t(index)];
            return Status::success();
        }
        // Needs an index below m_count, which check ensures for the root and enter for every
        // reference.
        const quint64 offset = readBigEndian(m_data + m_tableOffset + index * m_offsetSize, m_offsetSize);
        // Objects lie between the header and the table, so the table offset serves as the end for
        // all the bounds below. As offset is less than end, p is at most end and end - p can't
        // wrap.
        if (offset < quint64(kHeaderSize) || offset >= m_tableOffset)
            return refused("object offset outside the object area");
        const quint64 end = m_tableOffset;
        const uchar marker = m_data[offset];
        // A marker of 0x53 splits into kind 5, an ASCII string, and info 3, its length.
        const uchar kind = marker >> 4;
        const uchar info = marker & 0x0F;
        quint64 p = offset + 1;
        Object object;
        object.kind = kind;
        switch (kind) {
        case kSimple:
            if (info != 0x8 && info != 0x9)
                return refused("unsupported simple object");
            break;
        case kInteger:
        case kReal:
        case kDate: {
            if ((kind == kInteger && info > 3) || (kind == kReal && info != 2 && info != 3) ||
                (kind == kDate && info != 3))
                return refused("unsupported number size");
            // info is a power of two: 3 stands for 8 bytes.
            if (end - p < (quint64(1) << info))
                return refused("number outside the object area");
            break;
        }
        case kData:
        case kAscii:
        case kUtf16:
        case kArray:
        case kDict: {
            quint64 count = info;
            // Info 15 says that the length follows as an integer object. After 0x5F, the bytes 11
            // 01 2C mean a 2-byte length of 300.
            if (info == 0x0F) {
                if (p >= end)
                    return refused("length outside the object area");
                const uchar lengthMarker = m_data[p++];
                const unsigned lengthSize = 1u << (lengthMarker & 0x0F);
                if ((lengthMarker >> 4) != kInteger || (lengthMarker & 0x0F) > 3 || end - p < lengthSize)
                    return refused("bad length");
                count = readBigEndian(m_data + p, lengthSize);
                p += lengthSize;
            }
            // Bytes taken by one element. A dictionary pair holds a key and a value reference, so
            // with 2-byte references it takes 4.
            quint64 unit = 1;
            if (kind == kUtf16)
                unit = 2;
            else if (kind == kArray)
                unit = m_refSize;
            else if (kind == kDict)
                unit = 2 * quint64(m_refSize);
            if (count > (end - p) / unit)
                return refused("object outside the object area");
            object.count = count;
            object.payload = p;
            // libplist hands text out as NUL-terminated strings, so a NUL inside would cut the
            // text short.
            if (kind == kAscii && std::memchr(m_data + p, 0, size_t(count)))
                return refused("NUL inside a string");
            if (kind == kUtf16) {
                for (quint64 i = 0; i < count; ++i) {
                    // Both bytes of a unit must be zero: 00 41 is the letter A and passes.
                    if (m_data[p + 2 * i] == 0 && m_data[p + 2 * i + 1] == 0)
                        return refused("NUL inside a string");
                }
            }
            break;
        }
        default:
            return refused("unsupported object type");
        }
        // Stored only after every test above has passed, so a known shape is a checked one.
        m_shape[size_t(index)] = object;
        m_shapeKnown[size_t(index)] = true;
        out = object;
        return Status::success();
    }

    // at must lie in a payload that shape has already checked, as there is no bounds test here.
    quint64 reference(quint64 at) const { return readBigEndian(m_data + at, m_refSize); }

    // Counts one value as libplist would make it: every reference again.
    Status visit(const Object &object, int depth)
    {
        if (depth > PropertyList::kMaxDepth)
            return refused("nested too deeply");
        // Counting visits rather than objects catches small files that expand. Six lists, each
        // with ten references to the next and the last with ten to one number, are seven objects
        // but over a million values.
        if (++m_values > PropertyList::kMaxValues)
            return refused("too many values");
        quint64 bytes = 0;
        if (object.kind == kData || object.kind == kAscii)
            bytes = object.count;
        else if (object.kind == kUtf16)
            bytes = 4 * object.count; // the most its UTF-8 form can take
        // Added to a running sum over all visits, so one long string referenced many times also
        // reaches the limit.
        m_bytes += bytes;
        if (m_bytes > quint64(PropertyList::kMaxExpandedBytes))
            return refused("too much text and data");
        return Status::success();
    }

    // Walks the tree from the root without recursion; a reference cycle ends
    // at the depth limit.
    Status walk(quint64 root)
    {
        struct Frame
        {
            Object object;
            quint64 next = 0; // next reference to follow
            quint64 references = 0;
        };
        std::vector<Frame> stack;
        // Takes in one object. The range test comes first because shape uses the index unchecked,
        // and a container is put on the stack only once its count and payload are checked.
        auto enter = [&](quint64 index, bool mustBeKey) -> Status {
            if (index >= m_count)
                return refused("reference out of range");
            Object object;
            if (Status s = shape(index, object); !s)
                return s;
            if (mustBeKey && object.kind != kAscii && object.kind != kUtf16)
                return refused("dictionary key is not a string");
            // The stack holds the containers around this object, so the root gets depth 1.
            if (Status s = visit(object, int(stack.size()) + 1); !s)
                return s;
            if (object.kind == kArray || object.kind == kDict)
                stack.push_back({object, 0, object.kind == kDict ? 2 * object.count : object.count});
            return Status::success();
        };
        if (Status s = enter(root, false); !s)
            return s;
        while (!stack.empty()) {
            Frame &top = stack.back();
            if (top.next == top.references) {
                stack.pop_back();
                continue;
            }
            // The slot is advanced and the reference read before enter runs: its push_back may
            // move the stack's memory, after which top must not be used.
            const quint64 slot = top.next++;
            // A dictionary lists its key references, then its value references.
            const bool isKey = top.object.kind == kDict && slot < top.object.count;
            // In a dictionary of 3 pairs, slots 0 to 2 are keys and 3 to 5 are values.
            const quint64 index = reference(top.object.payload + slot * m_refSize);
            if (Status s = enter(index, isKey); !s)
                return s;
        }
        return Status::success();
    }

    const uchar *m_data;
    quint64 m_size;
    unsigned m_offsetSize = 0;
    unsigned m_refSize = 0;
    quint64 m_count = 0;
    quint64 m_tableOffset = 0;
    qint64 m_values = 0;
    quint64 m_bytes = 0;
    std::vector<Object> m_shape;
    std::vector<bool> m_shapeKnown;
};

// ---------------------------------------------------------------------------
// XML form.

// Index just past the end marker, or -1 when it never comes.
qsizetype skipPast(const QByteArray &bytes, qsizetype from, const char *endMarker)
{
    const qsizetype at = bytes.indexOf(endMarker, from);
    // A three-character marker found at 10 gives 13.
    return at < 0 ? -1 : at + qsizetype(std::strlen(endMarker));
}

bool startsAt(const QByteArray &bytes, qsizetype at, const char *text)
{
    const size_t length = std::strlen(text);
    // The length is compared first, so memcmp stays inside the bytes near the end of the input.
    return bytes.size() - at >= qsizetype(length) && std::memcmp(bytes.constData() + at, text, length) == 0;
}

// Index of the '>' closing a tag or declaration that starts at `from`,
// skipping quoted attribute values and (for a declaration) its internal
// subset in brackets.
qsizetype tagEnd(const QByteArray &bytes, qsizetype from, bool declaration)
{
    // Holds the quote character that opened the value, so a double quote inside single quotes does
    // not end it.
    char quote = 0;
    int brackets = 0;
    for (qsizetype i = from; i < bytes.size(); ++i) {
        const char c = bytes.at(i);
        if (quote) {
            if (c == quote)
                quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (declaration && c == '[') {
            ++brackets;
        } else if (declaration && c == ']') {
            // While a bracket is open, a closing angle bracket belongs to a declaration inside the
            // subset and is passed over.
            --brackets;
        } else if (c == '>' && brackets <= 0) {
            return i;
        }
    }
    return -1;
}

// True for "&#0;", "&#x00;" and the like at `at` (which holds "&#").
bool isReferenceToNul(const QByteArray &bytes, qsizetype at)
{
    qsizetype i = at + 2;
    const bool hex = i < bytes.size() && (bytes.at(i) == 'x' || bytes.at(i) == 'X');
    if (hex)
        ++i;
    const qsizetype digitsStart = i;
    while (i < bytes.size() && bytes.at(i) == '0')
        ++i;
    // Needs at least one zero and then the semicolon: 007 stops at the 7 and 48 has no leading
    // zero, so neither counts as NUL.
    return i > digitsStart && i < bytes.size() && bytes.at(i) == ';';
}

} // namespace

namespace PropertyListCheck {

Status checkBinary(const QByteArray &bytes)
{
    if (bytes.size() > PropertyList::kMaxFileSize)
        return refused("property list too big");
    return BinaryChecker(bytes).check();
}

Status checkXml(const QByteArray &bytes)
{
    if (bytes.size() > PropertyList::kMaxFileSize)
        return refused("property list too big");
    if (bytes.contains('\0'))
        return refused("NUL byte in XML");
    // Looks at the whole text without regard to context, so a reference to NUL inside a comment or
    // CDATA section is refused too.
    for (qsizetype at = bytes.indexOf("&#"); at >= 0; at = bytes.indexOf("&#", at + 2)) {
        if (isReferenceToNul(bytes, at))
            return refused("reference to NUL in XML");
    }
    // Elements nest one deeper than values: the <plist> element holds the root.
    const int maxElementDepth = PropertyList::kMaxDepth + 1;
    int depth = 0;
    qint64 elements = 0;
    qsizetype i = 0;
    // Each turn starts at an opening angle bracket and jumps past the construct it begins. next
    // stays -1 if that construct has no end.
    while ((i = bytes.indexOf('<', i)) >= 0) {
        qsizetype next = -1;
        // Comments and CDATA are tested before the general declaration, whose two characters they
        // share. Their content is skipped whole, so anything like a tag in it adds nothing to the
        // counts.
        if (startsAt(bytes, i, "<!--")) {
            next = skipPast(bytes, i + 4, "-->");
        } else if (startsAt(bytes, i, "<![CDATA[")) {
            next = skipPast(bytes, i + 9, "]]>");
        } else if (startsAt(bytes, i, "<?")) {
            next = skipPast(bytes, i + 2, "?>");
        } else if (startsAt(bytes, i, "<!")) {
            const qsizetype end = tagEnd(bytes, i + 2, true);
            next = end < 0 ? -1 : end + 1;
        } else if (startsAt(bytes, i, "</")) {
            const qsizetype end = bytes.indexOf('>', i + 2);
            next = end < 0 ? -1 : end + 1;
            // Stops at zero, so surplus closing tags can't make room for deeper nesting later. Tag
            // names are not compared here.
            if (depth > 0)
                --depth;
        } else {
            const qsizetype end = tagEnd(bytes, i + 1, false);
            if (end >= 0) {
                next = end + 1;
                // The one extra is for the outer plist element. Dictionary keys are elements too
                // and count like values.
                if (++elements > PropertyList::kMaxValues + 1)
                    return refused("too many values");
                // A slash right before the end marks an element without content: it counts as an
                // element but opens no level.
                const bool selfClosing = bytes.at(end - 1) == '/';
                if (!selfClosing && ++depth > maxElementDepth)
                    return refused("nested too deeply");
            }
        }
        if (next < 0)
            return refused("unterminated markup in XML");
        i = next;
    }
    return Status::success();
}

} // namespace PropertyListCheck
