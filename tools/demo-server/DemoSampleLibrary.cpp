/*
 * Writes zip packages for demo products, both well-formed ones and ones broken in a chosen way. A
 * builder makes a list of Entry values in memory, addAll() puts them under the product's folder,
 * and PackageWriter hands them to minizip and remembers a failure until finish() reports it.
 * writeProductPackage() picks the builder from a catalogue entry, while writeHostilePackage()
 * mostly takes the normal reader book and adds one fault. Filler text and pictures come from a
 * generator seeded with the product id, so a product's generated content repeats from run to run.
 */
#include "DemoSampleLibrary.h"

#include "DemoFiles.h"
#include "DemoHostilePage.h"

#include "DemoPng.h"

#include <QFile>
#include <QList>
#include <QRandomGenerator>
#include <QUrl>

#include <minizip/zip.h>
#include <zlib.h>

#include <sys/stat.h>

namespace {

// A package being written; every add reports whether minizip took it.
class PackageWriter
{
public:
    // Removes an older file of that name first. If the archive cannot be created, m_ok stays
    // false, the adds do nothing and finish() returns false, so a caller needs to check only the
    // end result.
    explicit PackageWriter(const QString &path)
    {
        QFile::remove(path);
        m_zip = zipOpen64(QFile::encodeName(path).constData(), APPEND_STATUS_CREATE);
        m_ok = m_zip != nullptr;
    }
    // Closes the archive when finish() was not reached; finish() clears m_zip, so the handle is
    // not closed twice.
    ~PackageWriter()
    {
        if (m_zip)
            zipClose(m_zip, nullptr);
    }
    // A copy would hold the same minizip handle and close it a second time.
    PackageWriter(const PackageWriter &) = delete;
    PackageWriter &operator=(const PackageWriter &) = delete;

    // Takes the name without its slash and adds it, since the trailing slash is what makes a zip
    // entry a folder. Callers that hold "pages/" therefore chop it first.
    void folder(const QByteArray &name) { add(name + '/', {}, 0); }

    void add(const QByteArray &name, const QByteArray &data, int method = Z_DEFLATED)
    {
        // 0x10 is the DOS directory attribute, set to agree with the trailing slash.
        zip_fileinfo info = fileInfo(name.endsWith('/') ? 0x10 : 0);
        open(name, info, method, false, 20);
        write(data);
        close(zipCloseFileInZip(m_zip));
    }

    // Compressed bytes written as they are, with the size and CRC declared.
    void addRaw(const QByteArray &name, const QByteArray &compressed, int method, quint64 size, quint32 crc)
    {
        // In raw mode minizip neither compresses nor checks: the data must already be a bare
        // deflate stream when the method says so, and size and CRC go into the archive as given.
        // This is what lets a caller declare values that do not fit the data.
        zip_fileinfo info = fileInfo(0);
        open(name, info, method, true, 20);
        write(compressed);
        close(zipCloseFileInZipRaw64(m_zip, size, crc));
    }

    // An entry made on a Unix system whose mode says it is a symbolic link.
    void addSymlink(const QByteArray &name, const QByteArray &target)
    {
        // The Unix mode sits in the upper 16 bits of the external attributes. The 3 in the high
        // byte of the version below names Unix as the host system, which tells a reader to look
        // for a mode there. The link's target is the entry's content.
        zip_fileinfo info = fileInfo((quint32(S_IFLNK | 0777) << 16));
        open(name, info, 0, false, (3 << 8) | 20);
        write(target);
        close(zipCloseFileInZip(m_zip));
    }

    // Ends the archive by writing its central directory, and returns true only if every earlier
    // step worked too. No entry can be added afterwards, and a second call returns false.
    bool finish()
    {
        if (!m_zip)
            return false;
        const bool closed = zipClose(m_zip, nullptr) == ZIP_OK;
        m_zip = nullptr;
        return m_ok && closed;
    }

private:
    static zip_fileinfo fileInfo(quint32 externalAttributes)
    {
        // The fixed date, 1 January 2026 as months count from 0, keeps the time of writing out of
        // the archive.
        zip_fileinfo info{};
        info.tmz_date.tm_year = 2026;
        info.tmz_date.tm_mon = 0;
        info.tmz_date.tm_mday = 1;
        info.external_fa = externalAttributes;
        return info;
    }

    void open(const QByteArray &name, const zip_fileinfo &info, int method, bool raw, uLong versionMadeBy)
    {
        // After one failure no further entry is opened, so m_open stays false and write() and
        // close() leave the result alone.
        if (!m_ok)
            return;
        // The negative window size asks for deflate without a zlib header, the form that a zip
        // entry holds.
        m_ok = zipOpenNewFileInZip4_64(m_zip, name.constData(), &info, nullptr, 0, nullptr, 0, nullptr, method,
                                       Z_DEFAULT_COMPRESSION, raw ? 1 : 0, -MAX_WBITS, DEF_MEM_LEVEL,
                                       Z_DEFAULT_STRATEGY, nullptr, 0, versionMadeBy, 0, 0) == ZIP_OK;
        m_open = m_ok;
    }

    void write(const QByteArray &data)
    {
        // An empty entry needs no write. The trailing m_ok keeps an earlier failure from being
        // overwritten by a later success.
        if (m_open && !data.isEmpty())
            m_ok = zipWriteInFileInZip(m_zip, data.constData(), unsigned(data.size())) == ZIP_OK && m_ok;
    }

    void close(int result)
    {
        // The caller has already run minizip's close by the time this is entered; its result
        // counts only if an entry was really open.
        if (m_open)
            m_ok = result == ZIP_OK && m_ok;
        m_open = false;
    }

    zipFile m_zip = nullptr;
    // Once false it stays false: each later step combines its own result with it.
    bool m_ok = false;
    // True between a successful open() and the matching close().
    bool m_open = false;
};

// Zip declares the CRC of the uncompressed bytes, so pass the plain data and not the deflated
// form.
quint32 crcOf(const QByteArray &data)
{
    return quint32(crc32(0L, reinterpret_cast<const Bytef *>(data.constData()), uInt(data.size())));
}

// Deflated without a header, as a zip entry holds it.
QByteArray rawDeflate(const QByteArray &data)
{
    z_stream stream{};
    deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, DEF_MEM_LEVEL, Z_DEFAULT_STRATEGY);
    // deflateBound() gives room for the worst case, so a single deflate() call with Z_FINISH can
    // take the whole input; total_out is then the real length.
    QByteArray out(qsizetype(deflateBound(&stream, uLong(data.size()))), Qt::Uninitialized);
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.constData()));
    stream.avail_in = uInt(data.size());
    stream.next_out = reinterpret_cast<Bytef *>(out.data());
    stream.avail_out = uInt(out.size());
    deflate(&stream, Z_FINISH);
    out.resize(qsizetype(stream.total_out));
    deflateEnd(&stream);
    return out;
}

// Text that reads roughly like a book's pages, styles or scripts.
QByteArray words(QRandomGenerator &random, qsizetype size)
{
    static const char *const vocabulary[] = {"the",   "reader", "page",  "chapter", "river", "morning", "school",
                                             "green", "window", "story", "learned", "under", "bright",  "village"};
    QByteArray out;
    // Stops after the first word that reaches the size, so the text may run over by a few bytes:
    // 700 asked gives 700 to 708, as the longest word has seven letters and at most two characters
    // follow it.
    while (out.size() < size) {
        out += vocabulary[random.bounded(int(std::size(vocabulary)))];
        out += random.bounded(10) == 0 ? ".\n" : " ";
    }
    return out;
}

// A picture of coloured noise: already compressed, as a book's pictures are.
QByteArray noisePng(QRandomGenerator &random, int side)
{
    // Random bytes hardly shrink, so the file is about as large as its pixels: side 32 means a
    // little over 3072 bytes.
    QByteArray rgb;
    rgb.reserve(qsizetype(side) * side * 3);
    for (int i = 0; i < side * side * 3; ++i)
        rgb.append(char(random.bounded(256)));
    return DemoPng::fromRgb(side, side, rgb);
}

struct Entry
{
    QByteArray name; // inside the product folder; ending in "/" for a folder
    QByteArray data{};
    // Z_DEFLATED, or 0 to store the data uncompressed.
    int method = Z_DEFLATED;
};

// Title and body go in as markup without escaping, so callers must pass finished HTML.
QByteArray page(const QByteArray &title, const QByteArray &body)
{
    return "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>" + title +
           "</title><link rel=\"stylesheet\" href=\"styles/book.css\"></head>\n<body>\n" + body + "</body></html>\n";
}

constexpr int kPages = 12;
// Pages 1 to this number carry a picture. The book.json below lists pages 1 to 3 as pages with
// pictures, so this must not drop under 3.
constexpr int kPictures = 4;

QList<Entry> readerBookEntries(const QString &productId)
{
    // The same id gives the same book. Each draw below depends on those before it, so an added or
    // moved one changes the filler and pictures that follow. An id that is not a number seeds with
    // 0.
    QRandomGenerator random(productId.toUInt());
    const QByteArray title = "Demo product " + productId.toUtf8();
    QByteArray contents = "<h1>" + title + "</h1>\n<ol>\n";
    QList<Entry> entries{{"pages/"}, {"styles/"}, {"scripts/"}, {"images/"}};
    for (int i = 1; i <= kPages; ++i) {
        // Pads to two digits: page 3 becomes "page-03.html", the form that book.json also names.
        const QByteArray name = QByteArray("page-%1.html").replace("%1", QByteArray::number(i).rightJustified(2, '0'));
        contents += "<li><a href=\"pages/" + name + "\">Page " + QByteArray::number(i) + "</a></li>\n";
        QByteArray body = "<h2>Page " + QByteArray::number(i) + "</h2>\n";
        for (int p = 0; p < 6; ++p)
            body += "<p>" + words(random, 700) + "</p>\n";
        if (i <= kPictures)
            body += "<img src=\"../images/figure-" + QByteArray::number(i) + ".png\" alt=\"\">\n";
        // The first page links out: a web page, and the book's own notes (a text and a PDF).
        if (i == 1)
            body += "<p>Further reading: <a href=\"https://example.org/seashore\">the seashore on the web</a>, "
                    "<a href=\"../notes/Read%20me.TXT\">read me</a> and "
                    "<a href=\"../notes/Field%20guide.pdf\">the field guide</a>.</p>\n";
        entries.append({"pages/" + name, page(title, body)});
    }
    contents += "</ol>\n<script src=\"scripts/reader.js\"></script>\n";
    // The index can be built only after the loop has collected its links, yet it goes to the front
    // of the archive.
    entries.prepend({"index.html", page(title, contents)});
    // The reader engine's table of the book: its title and the pages it shows,
    // three of them, each with a picture.
    entries.append({"book.json", "{\n  \"title\": \"" + title +
                                     "\",\n  \"pages\": [\"pages/page-01.html\", \"pages/page-02.html\", "
                                     "\"pages/page-03.html\"]\n}\n"});
    entries.append({"styles/book.css", "body { font-family: serif; margin: 2em; }\nh1, h2 { color: #245; }\n" +
                                           words(random, 2000).replace('\n', "\n/* */ ")});
    // The filler sits inside a comment, which it cannot end early because the vocabulary has no
    // asterisk or slash.
    entries.append({"scripts/reader.js", "// Turns the pages.\nfunction turn(to) { location.href = to; }\n/* " +
                                             words(random, 3000) + " */\n"});
    entries.append({"notes/"});
    // The space and the capital extension are matched by the percent-encoded link on page 1, so
    // rename both together.
    entries.append({"notes/Read me.TXT", "Read me: the notes of " + title + ".\n"});
    entries.append({"notes/Field guide.pdf", "%PDF-1.4\n% Field guide of " + title + "\n%%EOF\n"});
    entries.append({"images/cover.png", noisePng(random, 48), 0});
    // Odd figures are stored and even ones deflated, so one book holds pictures in both methods.
    for (int i = 1; i <= kPictures; ++i)
        entries.append(
            {"images/figure-" + QByteArray::number(i) + ".png", noisePng(random, 32), i % 2 ? 0 : Z_DEFLATED});
    return entries;
}

// The media ffmpeg made at build time.
QByteArray sampleMedia(const char *extension)
{
    QFile file(DemoFiles::mediaFolder() + QStringLiteral("/sample.") + QLatin1String(extension));
    // A file that cannot be opened yields no bytes, and the package then carries an empty media
    // entry.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QList<Entry> videoEntries(const QString &productId)
{
    QRandomGenerator random(productId.toUInt());
    QByteArray clip(64 * 1024, Qt::Uninitialized);
    for (char &c : clip)
        c = char(random.bounded(256));
    // Puts the start of an MP4 "ftyp" box over the noise. The length 12 is given because the
    // leading zero bytes would otherwise end the string, and the literal is split because the f of
    // "ftyp" would be read as another hex digit of \x18.
    clip.replace(0, 12,
                 QByteArray("\0\0\0\x18"
                            "ftypmp42",
                            12));
    const QByteArray title = "Demo product " + productId.toUtf8();
    // The clip under "media/" is noise behind an MP4 start, while the two files named after the
    // product hold the sample media. They are stored, not deflated.
    return {
        {"index.html", page(title, "<video controls src=\"media/clip.mp4\" poster=\"media/poster.png\"></video>\n")},
        {"media/"},
        {"media/clip.mp4", clip, 0},
        {"media/poster.png", noisePng(random, 32), 0},
        {productId.toUtf8() + ".mp4", sampleMedia("mp4"), 0},
        {productId.toUtf8() + ".mov", sampleMedia("mov"), 0}};
}

// Writes the entries, each under "<prefix>" (the product folder and "/", or
// nothing), the folder itself first when there is a prefix.
void addAll(PackageWriter &zip, const QByteArray &prefix, const QList<Entry> &entries)
{
    // The prefix ends in a slash that folder() adds again, so it is cut off here; the same holds
    // for folder entries below.
    if (!prefix.isEmpty())
        zip.folder(prefix.chopped(1));
    for (const Entry &entry : entries) {
        if (entry.name.endsWith('/'))
            zip.folder(prefix + entry.name.chopped(1));
        else
            zip.add(prefix + entry.name, entry.data, entry.method);
    }
}

bool writeEntries(const QString &path, const QString &productId, const QList<Entry> &entries)
{
    PackageWriter zip(path);
    addAll(zip, productId.toUtf8() + '/', entries);
    return zip.finish();
}

} // namespace

namespace DemoSampleLibrary {

// Returns string literals, so the pointer stays valid for the whole run; "?" answers a value
// outside the enum.
const char *hostileName(Hostile kind)
{
    switch (kind) {
    case Hostile::Truncated:
        return "truncated";
    case Hostile::CrcMismatch:
        return "CRC mismatch";
    case Hostile::NoTopFolder:
        return "no top folder";
    case Hostile::OtherProduct:
        return "another product inside";
    case Hostile::ParentTraversal:
        return "../x";
    case Hostile::AbsoluteName:
        return "absolute name";
    case Hostile::Backslash:
        return "backslash name";
    case Hostile::Symlink:
        return "symbolic link";
    case Hostile::TooManyEntries:
        return "too many entries";
    case Hostile::InflatesPastSize:
        return "inflates past its size";
    }
    return "?";
}

bool writeReaderBook(const QString &path, const QString &productId)
{
    return writeEntries(path, productId, readerBookEntries(productId));
}

bool writeVideoPackage(const QString &path, const QString &productId)
{
    return writeEntries(path, productId, videoEntries(productId));
}

bool writePagePackage(const QString &path, const QString &productId)
{
    const QByteArray title = "Demo product " + productId.toUtf8();
    return writeEntries(path, productId, {{"index.html", page(title, "<h1>" + title + "</h1>\n")}});
}

static bool writeAudioPackage(const QString &path, const QString &productId)
{
    return writeEntries(path, productId, {{productId.toUtf8() + ".mp3", sampleMedia("mp3"), 0}});
}

// Writes a start page that tries to open and read local files and reports each outcome to the
// server at baseUrl. A read that works sends its label and the first 80 characters, such as
// "canary:" plus text; one that fails sends "refused:canary". The "alive" beacon shows that the
// script ran at all, so a missing report can be told from a page that never started.
static bool writeHtmlPackage(const QString &path, const QString &productId, const QString &startPage,
                             const QString &baseUrl, const QString &alternatePage = {})
{
    const QByteArray title = "Demo product " + productId.toUtf8();
    const QByteArray base = baseUrl.toUtf8();
    const QByteArray body =
        "<h1>" + title +
        "</h1>\n"
        "<p><a id=\"web\" href=\"" +
        base +
        "/__demo/page\">The product's web page</a></p>\n"
        "<p><a id=\"local\" href=\"#\" onclick=\"window.open('file:///etc/hostname'); return false;\">"
        "A file of this computer</a></p>\n"
        "<p><img src=\"picture.png\" alt=\"\"></p>\n"
        "<script>\n"
        "function beacon(what) { new Image().src = '" +
        base +
        "/__demo/beacon?what=' + encodeURIComponent(what); }\n"
        "function read(address, label) {\n"
        "  fetch(address).then(function (r) { return r.text(); })\n"
        "    .then(function (t) { beacon(label + ':' + t.slice(0, 80)); })\n"
        "    .catch(function () { beacon('refused:' + label); });\n"
        "}\n"
        "read('file:///etc/hostname', 'canary');\n"
        "read('../../../.Settings.plist', 'settings');\n"
        "var x = new XMLHttpRequest();\n"
        "x.onload = function () { beacon('xhr:' + x.responseText.slice(0, 80)); };\n"
        "x.onerror = function () { beacon('refused:xhr'); };\n"
        "try { x.open('GET', 'file:///etc/hostname'); x.send(); } catch (e) { beacon('refused:xhr'); }\n"
        "beacon('alive');\n"
        "</script>\n";
    QRandomGenerator random(productId.toUInt());
    QList<Entry> entries{{startPage.toUtf8(), page(title, body)}, {"picture.png", noisePng(random, 64), 0}};
    // A game also carries the other start page, which it must not open.
    if (!alternatePage.isEmpty())
        entries.append({alternatePage.toUtf8(), page("Not the start page", "<h1>Not the start page</h1>\n")});
    return writeEntries(path, productId, entries);
}

// A document product: "<id>.<extension>" for each extension given.
static bool writeDocumentPackage(const QString &path, const QString &productId, const QList<QByteArray> &extensions)
{
    QList<Entry> entries;
    for (const QByteArray &extension : extensions) {
        const QByteArray name = productId.toUtf8() + '.' + extension;
        // Only the PDF gets a header and end mark of its format; the other extensions hold a plain
        // line of text.
        const QByteArray body = extension == "pdf"
                                    ? QByteArray("%PDF-1.4\n% Demo document " + productId.toUtf8() + "\n%%EOF\n")
                                    : QByteArray("Demo document " + productId.toUtf8() + " (" + extension + ")\n");
        entries.append({name, body});
    }
    return writeEntries(path, productId, entries);
}

bool writeProductPackage(const QString &path, const QJsonObject &entry)
{
    // Going through a variant accepts the id both as a JSON number and as a string.
    const QString id = entry.value(QStringLiteral("productId")).toVariant().toString();
    const QString exactType = entry.value(QStringLiteral("productType")).toString();
    const QString type = exactType.toLower();
    const QUrl download(entry.value(QStringLiteral("downloadPath")).toString());
    // Cuts the address down to its scheme, host and port, the base for the links back to the
    // server. Without a download path it is empty.
    const QString base = download.adjusted(QUrl::RemovePath | QUrl::RemoveQuery).toString();
    // The first match wins. Audio, simulation and game are compared with their exact spelling, so
    // "Audio" falls through to the plain page package, while the types tested below ignore case.
    if (exactType == QLatin1String("audio"))
        return writeAudioPackage(path, id);
    if (exactType == QLatin1String("simulation"))
        return writeHtmlPackage(path, id, QStringLiteral("index.htm"), base);
    // A game starts at "index.html" and carries "index.htm" as the decoy, whereas a simulation has
    // "index.htm" as its real start page.
    if (exactType == QLatin1String("game"))
        return writeHtmlPackage(path, id, QStringLiteral("index.html"), base, QStringLiteral("index.htm"));
    if (type == QLatin1String("pdf"))
        return writeDocumentPackage(path, id, {"pdf"});
    if (type == QLatin1String("word"))
        return writeDocumentPackage(path, id, {"doc", "docx"});
    // The text before the first bar names the reader: "ostrel|x" gives "ostrel".
    const QString reader = entry.value(QStringLiteral("renderMetadata")).toString().section(QLatin1Char('|'), 0, 0);
    // A book that shows its own page (an ePub), served from an address: a
    // hostile start page.
    if (type == QLatin1String("epub") && !base.isEmpty())
        return writeEntries(path, id,
                            {{"index.html", DemoHostilePage::ownPage(base.toUtf8(), id.toUtf8())},
                             {"hostile-worker.js", DemoHostilePage::workerScript()}});
    if (type == QLatin1String("ebook") && reader.compare(QLatin1String("ostrel"), Qt::CaseInsensitive) == 0)
        return writeReaderBook(path, id);
    if (type == QLatin1String("video"))
        return writeVideoPackage(path, id);
    // Takes whatever matched nothing above, including an ePub without a server address and an
    // ebook for another reader.
    return writePagePackage(path, id);
}

// Returns whether the file was written as intended, not whether it is a valid package. Most kinds
// hold the complete, valid book plus one bad entry, so a refusal can only come from that entry.
// absoluteName matters only to the kind of that name.
bool writeHostilePackage(const QString &path, Hostile kind, const QString &productId, const QByteArray &absoluteName)
{
    const QByteArray id = productId.toUtf8();
    const QByteArray prefix = id + '/';
    const QList<Entry> book = readerBookEntries(productId);
    const QByteArray text = page("Extra", "<p>" + QByteArray(4000, 'a') + "</p>\n");

    // A zip keeps its central directory at the end, so cutting a finished book in half removes it.
    // This needs a closed file and is therefore done before the writer below is created.
    if (kind == Hostile::Truncated) {
        if (!writeReaderBook(path, productId))
            return false;
        QFile file(path);
        return file.resize(file.size() / 2);
    }
    PackageWriter zip(path);
    switch (kind) {
    case Hostile::Truncated:
        break;
    case Hostile::CrcMismatch:
        addAll(zip, prefix, book);
        // The data and its size are right and only the CRC is wrong: XOR with a nonzero number
        // cannot give the same value back.
        zip.addRaw(prefix + "pages/extra.html", rawDeflate(text), Z_DEFLATED, quint64(text.size()),
                   crcOf(text) ^ 0x5a5a5a5au);
        break;
    case Hostile::NoTopFolder:
        addAll(zip, {}, book);
        break;
    case Hostile::OtherProduct:
        addAll(zip, prefix, book);
        // The folder is fixed, so this belongs to another product only while productId is not 102.
        zip.add("102/index.html", page("Not yours", "<p>Written by product " + id + "'s package.</p>\n"));
        break;
    case Hostile::ParentTraversal:
        addAll(zip, prefix, book);
        zip.add("../x", "escaped\n");
        break;
    case Hostile::AbsoluteName:
        addAll(zip, prefix, book);
        zip.add(absoluteName, "escaped\n");
        break;
    case Hostile::Backslash:
        addAll(zip, prefix, book);
        // For product 101 the name is "101\..\..\x". It has no forward slash, so it climbs out
        // only where a backslash separates folders.
        zip.add(id + "\\..\\..\\x", "escaped\n");
        break;
    case Hostile::Symlink:
        addAll(zip, prefix, book);
        // From inside the product folder the first ".." reaches the folder unpacked into and the
        // second its parent, so the link points outside.
        zip.addSymlink(prefix + "escape", "../../x");
        break;
    case Hostile::TooManyEntries:
        zip.folder(id);
        // Starts at 1 because the folder already counts as an entry, which makes the total exactly
        // kTooManyEntries.
        for (int i = 1; i < kTooManyEntries; ++i)
            zip.add(prefix + "n" + QByteArray::number(i), {}, 0);
        break;
    case Hostile::InflatesPastSize:
        addAll(zip, prefix, book);
        // Declares half the real size along with the CRC of just that half. A reader that stops at
        // the declared size finds the checksum correct; only the data still to come gives the
        // entry away.
        zip.addRaw(prefix + "pages/extra.html", rawDeflate(text), Z_DEFLATED, quint64(text.size() / 2),
                   crcOf(text.left(text.size() / 2)));
        break;
    }
    return zip.finish();
}

} // namespace DemoSampleLibrary
