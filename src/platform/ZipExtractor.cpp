/*
 * Unpacks a zip package into a folder so that the destination changes only after the whole package
 * has been written and accepted. readDirectory() first judges every entry and builds a list of
 * them; Unpacker then walks the same directory again in step with that list, writing into a hidden
 * staging folder beside the destination. extract() finally swaps the folders by renaming and puts
 * the older one back if the swap fails. File work goes through folder descriptors and does not
 * follow links below the parent folder. removeStaleStaging() clears hidden folders that an
 * interrupted run left behind.
 */
#include "platform/ZipExtractor.h"

#include "platform/FileRemoval.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <minizip/unzip.h>
#include <zlib.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_set>
#include <utility>
#include <vector>

namespace {

// One package entry after readDirectory() has judged it. The list keeps the order of the central
// directory, which Unpacker::run() relies on to match each entry with minizip's position.
struct Entry
{
    std::string name; // as in the package, for messages
    std::string path; // relative to the destination; empty for the top folder itself
    // Set by a trailing slash in the name or by a Unix folder mode.
    bool isFolder = false;
    // Zero for a folder; for a file the real size, taken from the zip64 field where needed.
    uint64_t size = 0;
    unsigned long crc = 0;
    int method = 0;
};

// The entry's name for a message, control characters spelled out so that a
// hostile name can't forge log lines.
QString quoted(const std::string &name)
{
    QString text = QString::fromUtf8(name.data(), qsizetype(name.size()));
    // Going backwards keeps the indexes still to visit valid while one character grows to four; a
    // newline becomes \x0a.
    for (qsizetype i = text.size() - 1; i >= 0; --i) {
        const char16_t c = text[i].unicode();
        if (c < 0x20 || c == 0x7f)
            text.replace(i, 1, QStringLiteral("\\x%1").arg(unsigned(c), 2, 16, QLatin1Char('0')));
    }
    return QLatin1Char('"') + text + QLatin1Char('"');
}

Status refusal(int code, const std::string &name, const char *why)
{
    return Status::failure(code, QStringLiteral("Package refused: entry %1: %2").arg(quoted(name), QLatin1String(why)));
}

// Takes the error as a value, so that building the message can't disturb errno before it is read.
Status systemFailure(const char *what, int error)
{
    return Status::failure(
        ZipExtractor::WriteFailed,
        QStringLiteral("%1 failed: %2").arg(QLatin1String(what), QString::fromLocal8Bit(strerror(error))));
}

struct ZipCloser
{
    void operator()(void *zip) const { unzClose(zip); }
};
using ZipHandle = std::unique_ptr<void, ZipCloser>;

// Why a name can't be unpacked as it stands, or nullptr. Empty and "."
// components are refused too, so that two spellings of one path can't pass
// the duplicate check.
const char *nameFault(const std::string &name)
{
    if (name.empty())
        return "an empty name";
    for (unsigned char c : name) {
        if (c < 0x20 || c == 0x7f)
            return "a control character in its name";
        if (c == '\\')
            return "a backslash in its name";
    }
    if (name.front() == '/')
        return "an absolute name";
    if (name.size() >= 2 && name[1] == ':' && std::isalpha(static_cast<unsigned char>(name[0])))
        return "a drive letter";
    // One trailing slash marks a folder and is left out of the walk. "a/b/" has end 3 and yields
    // "a" and "b"; "a//" has end 2 and yields "a" and then an empty part, which is refused.
    const size_t end = name.back() == '/' ? name.size() - 1 : name.size();
    size_t start = 0;
    while (start <= end) {
        size_t slash = name.find('/', start);
        if (slash == std::string::npos || slash > end)
            slash = end;
        const std::string_view part(name.data() + start, slash - start);
        if (part == "..")
            return "a \"..\" component";
        if (part.empty() || part == ".")
            return "an empty or \".\" component";
        start = slash + 1;
    }
    return nullptr;
}

// A 32-bit size of all ones in the central directory: the real size is in
// the entry's zip64 extra field. The minizip of the system hands the marker
// on as the size, so the field is read here.
constexpr uint64_t kZip64Marker = 0xFFFFFFFFu;

// Puts the last byte highest, so the bytes 34 12 (hex) give 0x1234. The cast keeps bytes from 0x80
// up from being sign-extended.
uint64_t littleEndian(const char *bytes, int size)
{
    uint64_t value = 0;
    for (int i = size - 1; i >= 0; --i)
        value = (value << 8) | static_cast<unsigned char>(bytes[i]);
    return value;
}

// The uncompressed size in the zip64 extra field (header 0x0001) of a
// central directory entry whose 32-bit uncompressed size is the marker: the
// field's first value. Nothing when the field is missing or too short.
std::optional<uint64_t> zip64UncompressedSize(const char *extra, size_t size)
{
    size_t at = 0;
    // Each record is a 2-byte id, a 2-byte length and then the data, so a record with 5 bytes of
    // data moves the position on by 9. A length that runs past the end stops the search.
    while (at + 4 <= size) {
        const uint64_t id = littleEndian(extra + at, 2);
        const size_t length = size_t(littleEndian(extra + at + 2, 2));
        if (at + 4 + length > size)
            return std::nullopt;
        if (id == 0x0001)
            return length >= 8 ? std::optional<uint64_t>(littleEndian(extra + at + 4, 8)) : std::nullopt;
        at += 4 + length;
    }
    return std::nullopt;
}

// Reads and judges the whole central directory.
Status readDirectory(void *zip, const std::string &top, const ZipExtractor::Limits &limits, std::vector<Entry> &entries)
{
    unz_global_info64 global{};
    if (unzGetGlobalInfo64(zip, &global) != UNZ_OK)
        return Status::failure(ZipExtractor::Damaged, QStringLiteral("The package's directory can't be read"));
    // Checked before reserve(), so that the count the package claims can't ask for more memory
    // than the limit allows.
    if (global.number_entry > limits.maxEntries)
        return Status::failure(
            ZipExtractor::TooLarge,
            QStringLiteral("The package has %1 entries, more than %2").arg(global.number_entry).arg(limits.maxEntries));
    entries.reserve(size_t(global.number_entry));
    std::unordered_set<std::string> names;
    std::unordered_set<std::string> folders; // every folder some entry lies in
    // The zip format stores the lengths of names and extra fields in 16 bits, so 65536 bytes hold
    // the longest of either.
    std::vector<char> buffer(65536);
    std::vector<char> extra(65536);
    uint64_t total = 0;
    // The slash belongs to the comparison: with the top folder "App", "App2/x" must not pass as
    // lying inside it.
    const std::string prefix = top.empty() ? std::string() : top + '/';
    int status = unzGoToFirstFile(zip);
    while (status == UNZ_OK) {
        // The loop follows the directory itself and not the count read above, so the limit is
        // applied again here.
        if (entries.size() >= limits.maxEntries)
            return Status::failure(ZipExtractor::TooLarge,
                                   QStringLiteral("The package has more than %1 entries").arg(limits.maxEntries));
        unz_file_info64 info{};
        if (unzGetCurrentFileInfo64(zip, &info, buffer.data(), uLong(buffer.size()), extra.data(), uLong(extra.size()),
                                    nullptr, 0) != UNZ_OK)
            return Status::failure(ZipExtractor::Damaged, QStringLiteral("The package's directory is damaged"));
        // Built from the stored length rather than up to the first zero byte, so a zero byte
        // inside the name reaches nameFault() and is refused as a control character.
        const std::string name(buffer.data(), std::min<size_t>(info.size_filename, buffer.size()));
        if (const char *fault = nameFault(name))
            return refusal(ZipExtractor::Refused, name, fault);
        if (info.uncompressed_size == kZip64Marker) {
            const std::optional<uint64_t> size =
                zip64UncompressedSize(extra.data(), std::min<size_t>(info.size_file_extra, extra.size()));
            if (!size)
                return refusal(ZipExtractor::Damaged, name, "a zip64 size without its extra field");
            info.uncompressed_size = *size;
        }

        Entry entry;
        entry.isFolder = name.back() == '/';
        constexpr uLong madeOnUnix = 3;
        // The high byte of this field names the system the entry was made on. For Unix the upper
        // 16 bits of the external attributes are the file mode, so 0xA1FF0000 gives the mode
        // 0xA1FF, a symbolic link.
        if ((info.version >> 8) == madeOnUnix) {
            const unsigned type = (info.external_fa >> 16) & S_IFMT;
            if (type == S_IFLNK)
                return refusal(ZipExtractor::Refused, name, "a symbolic link");
            if (type == S_IFCHR || type == S_IFBLK || type == S_IFIFO || type == S_IFSOCK)
                return refusal(ZipExtractor::Refused, name, "a device, FIFO or socket");
            if (type == S_IFDIR)
                entry.isFolder = true;
        }
        // Bit 0 of the flags marks an encrypted entry.
        if (info.flag & 1)
            return refusal(ZipExtractor::Refused, name, "encrypted");
        // Unpacker can only copy stored data (method 0) or inflate deflated data. A folder has no
        // data to unpack, so its method doesn't matter.
        if (!entry.isFolder && info.compression_method != 0 && info.compression_method != Z_DEFLATED)
            return refusal(ZipExtractor::Damaged, name, "an unknown compression method");

        std::string path = name.back() == '/' ? name.substr(0, name.size() - 1) : name;
        // With the top folder "App", "App/" becomes the empty path, "App/a/b" becomes "a/b", and a
        // plain file called "App" is refused.
        if (!prefix.empty()) {
            if (path == top && entry.isFolder)
                path.clear();
            else if (path.compare(0, prefix.size(), prefix) == 0)
                path.erase(0, prefix.size());
            else
                return refusal(ZipExtractor::Refused, name, "outside the package's top folder");
        }
        // The trailing slash is gone by now, so "a" and "a/" count as the same name.
        if (!names.insert(path).second)
            return refusal(ZipExtractor::Refused, name, "a name given twice");
        // "a/b/c" records "a" and "a/b", whether or not the package has entries of their own for
        // them.
        for (size_t slash = path.find('/'); slash != std::string::npos; slash = path.find('/', slash + 1))
            folders.insert(path.substr(0, slash));
        if (entry.isFolder)
            folders.insert(path);

        entry.name = name;
        entry.path = std::move(path);
        entry.size = entry.isFolder ? 0 : info.uncompressed_size;
        entry.crc = info.crc;
        entry.method = int(info.compression_method);
        // Written as a subtraction because total + size could overflow with a huge declared size.
        // total never exceeds the limit, so the difference can't wrap: with a limit of 100 and 90
        // used, a size of 11 is refused.
        if (entry.size > limits.maxUncompressedBytes - total)
            return Status::failure(
                ZipExtractor::TooLarge,
                QStringLiteral("The package unpacks to more than %1 bytes").arg(limits.maxUncompressedBytes));
        total += entry.size;
        entries.push_back(std::move(entry));
        status = unzGoToNextFile(zip);
    }
    // Only the end-of-list code is a normal way out of the loop; anything else means the walk
    // broke off.
    if (status != UNZ_END_OF_LIST_OF_FILE)
        return Status::failure(ZipExtractor::Damaged, QStringLiteral("The package's directory is damaged"));
    // Done after the walk because the clash can come in either order: "a" as a file before or
    // after "a/b".
    for (const Entry &entry : entries) {
        if (!entry.isFolder && (entry.path.empty() || folders.count(entry.path)))
            return refusal(ZipExtractor::Refused, entry.name, "a file and a folder of the same name");
    }
    return Status::success();
}

Status openPackage(const QString &packagePath, ZipHandle &zip)
{
    zip.reset(unzOpen64(QFile::encodeName(packagePath).constData()));
    if (!zip)
        return Status::failure(ZipExtractor::Unreadable,
                               QStringLiteral("%1 is missing or not a zip package").arg(packagePath));
    return Status::success();
}

// Removes name inside folder, never following a link and never leaving folder.
void removeTree(int folder, const char *name)
{
    struct stat st
    {
    };
    // Nothing there, or nothing that can be looked at, ends the removal quietly.
    if (fstatat(folder, name, &st, AT_SYMLINK_NOFOLLOW) != 0)
        return;
    // A link is removed itself here, and what it points to stays.
    if (!S_ISDIR(st.st_mode)) {
        unlinkat(folder, name, 0);
        return;
    }
    // If the name has turned into a link since the look above, O_NOFOLLOW makes this fail instead
    // of descending into its target.
    const int fd = openat(folder, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return;
    if (DIR *dir = fdopendir(fd)) {
        // The names are collected first, since deleting entries while readdir() is still running
        // may change what it returns.
        std::vector<std::string> children;
        while (const dirent *child = readdir(dir)) {
            if (strcmp(child->d_name, ".") != 0 && strcmp(child->d_name, "..") != 0)
                children.emplace_back(child->d_name);
        }
        for (const std::string &child : children)
            removeTree(fd, child.c_str());
        // This closes fd as well, so it has to come after the children are removed through fd.
        closedir(dir);
    } else {
        close(fd);
    }
    // Succeeds only when the folder is empty; a child that couldn't be removed keeps its folder in
    // place, and no error is reported.
    unlinkat(folder, name, AT_REMOVEDIR);
}

// Owns one descriptor and closes it when destroyed; -1 stands for none. It can't be copied,
// because two owners would close the same number twice.
class FileDescriptor
{
public:
    explicit FileDescriptor(int fd = -1) : m_fd(fd) {}
    ~FileDescriptor() { reset(); }
    FileDescriptor(const FileDescriptor &) = delete;
    FileDescriptor &operator=(const FileDescriptor &) = delete;
    int get() const { return m_fd; }
    void reset(int fd = -1)
    {
        if (m_fd >= 0)
            close(m_fd);
        m_fd = fd;
    }
    // Gives the descriptor up without closing it; the caller must close it from then on.
    int release() { return std::exchange(m_fd, -1); }

private:
    int m_fd;
};

// Writes the entries into the staging folder. Folders are made as they come,
// walking one component at a time without following links.
class Unpacker
{
public:
    // Borrows the zip handle and the staging descriptor, which must both stay open for as long as
    // this object is used.
    Unpacker(void *zip, int staging, uint64_t maxBytes) : m_zip(zip), m_staging(staging), m_maxBytes(maxBytes) {}

    Status run(const std::vector<Entry> &entries)
    {
        // readDirectory() left the position at the end of the list, so the walk starts over.
        int status = unzGoToFirstFile(m_zip);
        for (const Entry &entry : entries) {
            if (status != UNZ_OK)
                return Status::failure(ZipExtractor::Damaged, QStringLiteral("The package's directory is damaged"));
            Status done = entry.isFolder ? openFolder(entry.path).second : unpackFile(entry);
            if (!done)
                return done;
            // Looked at only when another entry is due, so reaching the end of the list after the
            // last entry is no error.
            status = unzGoToNextFile(m_zip);
        }
        return Status::success();
    }

private:
    // The folder at path inside staging, made when missing; the descriptor is
    // cached for the next entry in the same folder.
    std::pair<int, Status> openFolder(const std::string &path)
    {
        if (path.empty())
            return {m_staging, Status::success()};
        // The result is borrowed from m_folder or m_staging: the caller must not close it, and the
        // next call for another path may.
        if (m_folder.get() >= 0 && path == m_folderPath)
            return {m_folder.get(), Status::success()};
        // Emptied before the walk, so a failure halfway leaves no descriptor cached under a wrong
        // path.
        m_folder.reset();
        m_folderPath.clear();
        FileDescriptor current;
        int parent = m_staging;
        size_t start = 0;
        // For "a/b" this makes and opens "a" inside staging, then "b" inside "a".
        while (start <= path.size()) {
            size_t slash = path.find('/', start);
            if (slash == std::string::npos)
                slash = path.size();
            const std::string part = path.substr(start, slash - start);
            // An existing name is fine here; the openat() below fails if it isn't a real folder.
            if (mkdirat(parent, part.c_str(), 0755) != 0 && errno != EEXIST)
                return {-1, systemFailure("Making a folder", errno)};
            const int next = openat(parent, part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (next < 0)
                return {-1, systemFailure("Opening a folder", errno)};
            // Closes the previous parent, which was needed until the folder inside it was open.
            current.reset(next);
            parent = next;
            start = slash + 1;
        }
        m_folder.reset(current.release());
        m_folderPath = path;
        return {m_folder.get(), Status::success()};
    }

    Status writeAll(int fd, const unsigned char *data, size_t size)
    {
        // write() may take only part of the data or be interrupted by a signal, so it is repeated
        // until nothing is left.
        while (size > 0) {
            const ssize_t n = write(fd, data, size);
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                return systemFailure("Writing a file", errno);
            }
            data += n;
            size -= size_t(n);
        }
        return Status::success();
    }

    Status unpackFile(const Entry &entry)
    {
        const size_t slash = entry.path.rfind('/');
        const std::string folderPath = slash == std::string::npos ? std::string() : entry.path.substr(0, slash);
        const std::string leaf = slash == std::string::npos ? entry.path : entry.path.substr(slash + 1);
        auto [folder, opened] = openFolder(folderPath);
        if (!opened)
            return opened;
        // O_EXCL refuses anything that already has this name, including a case where the file
        // system treats two different entry names as one. The mode is fixed, so permissions stored
        // in the package are not carried over.
        FileDescriptor file(openat(folder, leaf.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                                   S_IRUSR | S_IWUSR | S_IRGRP | S_IROTH));
        if (file.get() < 0)
            return systemFailure("Creating a file", errno);

        // Raw reading: the inflating is ours, so that output past the
        // declared size is noticed rather than cut off.
        int method = 0;
        int level = 0;
        // The last argument asks for raw data. minizip then checks no CRC, which is why finish()
        // compares it.
        if (unzOpenCurrentFile2(m_zip, &method, &level, 1) != UNZ_OK)
            return refusal(ZipExtractor::Damaged, entry.name, "its data can't be read");
        Status done = entry.method == Z_DEFLATED ? inflateEntry(entry, file.get()) : copyEntry(entry, file.get());
        // Closed before done is looked at, so that the entry is also closed when unpacking failed.
        const int closed = unzCloseCurrentFile(m_zip);
        if (!done)
            return done;
        if (closed != UNZ_OK)
            return refusal(ZipExtractor::Damaged, entry.name, "its data can't be read");
        // close() can report a write error that was held back until now. Releasing first keeps the
        // destructor from closing the same descriptor again.
        if (close(file.release()) != 0)
            return systemFailure("Writing a file", errno);
        return Status::success();
    }

    // Counts bytes produced for the entry and the package; false past a cap.
    Status count(const Entry &entry, uint64_t &written, size_t produced)
    {
        // Callers count before they write, so bytes past a limit don't reach the disk. m_total
        // runs on over all entries and holds the real output to the limit, whatever sizes were
        // declared.
        written += produced;
        m_total += produced;
        if (written > entry.size)
            return refusal(ZipExtractor::Damaged, entry.name, "it inflates past its declared size");
        if (m_total > m_maxBytes)
            return Status::failure(ZipExtractor::TooLarge,
                                   QStringLiteral("The package unpacks to more than %1 bytes").arg(m_maxBytes));
        return Status::success();
    }

    Status finish(const Entry &entry, uint64_t written, unsigned long crc)
    {
        // count() has already refused output that is too long, so a difference here means too
        // little.
        if (written != entry.size)
            return refusal(ZipExtractor::Damaged, entry.name, "it is shorter than declared");
        if (crc != entry.crc)
            return refusal(ZipExtractor::Damaged, entry.name, "its CRC doesn't match");
        return Status::success();
    }

    // Gives the number of bytes read, 0 at the end of the entry's data, or a negative value on an
    // error.
    int readRaw() { return unzReadCurrentFile(m_zip, m_in.data(), unsigned(m_in.size())); }

    Status copyEntry(const Entry &entry, int fd)
    {
        uint64_t written = 0;
        unsigned long crc = crc32(0, nullptr, 0);
        for (;;) {
            const int n = readRaw();
            if (n < 0)
                return refusal(ZipExtractor::Damaged, entry.name, "its data is truncated");
            if (n == 0)
                break;
            if (Status counted = count(entry, written, size_t(n)); !counted)
                return counted;
            crc = crc32(crc, m_in.data(), uInt(n));
            if (Status w = writeAll(fd, m_in.data(), size_t(n)); !w)
                return w;
        }
        return finish(entry, written, crc);
    }

    Status inflateEntry(const Entry &entry, int fd)
    {
        z_stream stream{};
        // Negative window bits select raw deflate data, since zip entries carry no zlib header or
        // checksum.
        if (inflateInit2(&stream, -MAX_WBITS) != Z_OK)
            return Status::failure(ZipExtractor::Damaged, QStringLiteral("zlib can't start inflating"));
        struct End
        {
            // Its destructor frees the inflate state on each way out of the loop below.
            z_stream *s;
            ~End() { inflateEnd(s); }
        } end{&stream};
        uint64_t written = 0;
        unsigned long crc = crc32(0, nullptr, 0);
        bool inputEnded = false;
        for (;;) {
            // New input is read only when the old is used up, because inflate() may stop on a full
            // output buffer with input left over.
            if (stream.avail_in == 0 && !inputEnded) {
                const int n = readRaw();
                if (n < 0)
                    return refusal(ZipExtractor::Damaged, entry.name, "its data is truncated");
                // inflate() may still hold output after the last input, so the loop goes on with
                // empty input.
                inputEnded = n == 0;
                stream.next_in = m_in.data();
                stream.avail_in = uInt(n);
            }
            stream.next_out = m_out.data();
            stream.avail_out = uInt(m_out.size());
            const int result = inflate(&stream, Z_NO_FLUSH);
            // With 1048576 bytes offered and 1048000 still free, 576 were produced.
            const size_t produced = m_out.size() - stream.avail_out;
            // Handled before the result is judged, because the call that returns Z_STREAM_END can
            // also deliver the last bytes.
            if (produced > 0) {
                if (Status counted = count(entry, written, produced); !counted)
                    return counted;
                crc = crc32(crc, m_out.data(), uInt(produced));
                if (Status w = writeAll(fd, m_out.data(), produced); !w)
                    return w;
            }
            if (result == Z_STREAM_END)
                break;
            // Z_BUF_ERROR only says that no progress was possible. While input remains to be read
            // the next round supplies it; after the end, the stream's closing part is missing.
            if (result == Z_BUF_ERROR && inputEnded)
                return refusal(ZipExtractor::Damaged, entry.name, "its data is truncated");
            if (result != Z_OK && result != Z_BUF_ERROR)
                return refusal(ZipExtractor::Damaged, entry.name, "its compressed data is damaged");
        }
        return finish(entry, written, crc);
    }

    void *m_zip;
    int m_staging;
    uint64_t m_maxBytes;
    uint64_t m_total = 0;
    FileDescriptor m_folder;
    // The path m_folder was opened for; empty when nothing is cached.
    std::string m_folderPath;
    std::vector<unsigned char> m_in = std::vector<unsigned char>(size_t(256) << 10);
    std::vector<unsigned char> m_out = std::vector<unsigned char>(size_t(1) << 20);
};

// The kinds of hidden names an unpacking makes beside its destination.
constexpr const char *kStagingKind = "unpacking";
// freshName() builds names from these words and isFreshName() recognises them, so a changed word
// leaves folders made under the older one unnoticed.
constexpr const char *kAsideKind = "replaced";

// A name freshName() makes for kind: ".<kind>-<decimal digits>".
bool isFreshName(const char *name, const char *kind)
{
    // For ".unpacking-42" the kind is 9 long, the dash is at index 10 and the digits start at 11.
    // The order of the tests matters: once the kind has matched, the name is known to be long
    // enough to look at the dash's place.
    const size_t kindLength = strlen(kind);
    if (name[0] != '.' || strncmp(name + 1, kind, kindLength) != 0 || name[1 + kindLength] != '-')
        return false;
    const char *digits = name + 2 + kindLength;
    if (*digits == '\0')
        return false;
    for (; *digits; ++digits) {
        if (*digits < '0' || *digits > '9')
            return false;
    }
    return true;
}

// A hidden name beside the destination that nothing stands at yet.
std::string freshName(int parent, const char *kind, bool makeFolder)
{
    for (;;) {
        const std::string name = std::string(".") + kind + '-' +
                                 std::to_string(QRandomGenerator::global()->generate64() & 0xffffffffffffULL);
        if (makeFolder) {
            // Making the folder is also the test for a free name, so two runs can't take the same
            // one. Mode 0700 keeps other users out until extract() opens it up.
            if (mkdirat(parent, name.c_str(), 0700) == 0)
                return name;
            if (errno != EEXIST)
                return {};
        } else {
            struct stat st
            {
            };
            // Here nothing is made: the name is merely free at this moment, and the caller renames
            // something to it.
            if (fstatat(parent, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 && errno == ENOENT)
                return name;
        }
    }
}

} // namespace

ZipExtractor::ZipExtractor(QString packagePath) : ZipExtractor(std::move(packagePath), Limits()) {}

ZipExtractor::ZipExtractor(QString packagePath, Limits limits) : m_packagePath(std::move(packagePath)), m_limits(limits)
{
}

Status ZipExtractor::check(const QString &topFolder) const
{
    ZipHandle zip;
    if (Status opened = openPackage(m_packagePath, zip); !opened)
        return opened;
    std::vector<Entry> entries;
    // Judges the directory alone. Damage inside an entry's data, such as a wrong CRC, shows only
    // in extract().
    return readDirectory(zip.get(), topFolder.toStdString(), m_limits, entries);
}

Status ZipExtractor::extract(const QString &destination, const QString &topFolder,
                             const ContentCheck &contentCheck) const
{
    const QFileInfo target(destination);
    const QByteArray leaf = QFile::encodeName(target.fileName());
    // A destination that ends in a slash has an empty file name and is refused here too.
    if (leaf.isEmpty() || leaf == "." || leaf == "..")
        return Status::failure(WriteFailed, QStringLiteral("%1 is not a folder to unpack into").arg(destination));
    const std::string top = topFolder.toStdString();
    // The added slash makes nameFault() treat the name as a folder. A top folder given as "App/"
    // becomes "App//" and is refused for its empty component.
    if (!top.empty() && nameFault(top + '/'))
        return Status::failure(Refused, QStringLiteral("%1 is not a top folder name").arg(topFolder));

    ZipHandle zip;
    if (Status opened = openPackage(m_packagePath, zip); !opened)
        return opened;
    std::vector<Entry> entries;
    if (Status judged = readDirectory(zip.get(), top, m_limits, entries); !judged)
        return judged;

    // The later steps work relative to this descriptor, except for the content check, which needs
    // a path.
    FileDescriptor parent(
        open(QFile::encodeName(target.absolutePath()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (parent.get() < 0)
        return systemFailure("Opening the destination's parent folder", errno);
    // Staging lies beside the destination, so the final step can be a plain rename, which doesn't
    // work across file systems.
    const std::string stagingName = freshName(parent.get(), kStagingKind, true);
    if (stagingName.empty())
        return systemFailure("Making the staging folder", errno);
    // Removes the staging folder on each early return while armed. It must be declared after
    // parent and stagingName, because its destructor uses both and locals are destroyed in reverse
    // order.
    struct Cleanup
    {
        int parent;
        const std::string &name;
        bool armed = true;
        ~Cleanup()
        {
            if (armed)
                removeTree(parent, name.c_str());
        }
    } cleanup{parent.get(), stagingName};

    FileDescriptor staging(openat(parent.get(), stagingName.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (staging.get() < 0)
        return systemFailure("Opening the staging folder", errno);
    {
        // The inner block ends the Unpacker, and with it its cached folder descriptor and buffers,
        // before the content check runs.
        Unpacker unpacker(zip.get(), staging.get(), m_limits.maxUncompressedBytes);
        if (Status unpacked = unpacker.run(entries); !unpacked)
            return unpacked;
    }
    // Staging was made with 0700, and the finished folder should be readable by others. Unlike the
    // mode given to mkdirat(), this one isn't reduced by the umask.
    if (fchmod(staging.get(), 0755) != 0)
        return systemFailure("Opening up the staging folder", errno);
    staging.reset();
    // The caller sees the complete tree while the destination is still untouched; a refusal here
    // just drops the staging folder.
    if (contentCheck) {
        const QString stagingPath = target.absolutePath() + QLatin1Char('/') + QFile::decodeName(stagingName.c_str());
        if (Status judged = contentCheck(stagingPath); !judged)
            return judged;
    }

    // Anything at the destination (a folder, a file, a link: never followed)
    // is set aside first and deleted once the new folder is in place.
    std::string asideName;
    struct stat st
    {
    };
    if (fstatat(parent.get(), leaf.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
        asideName = freshName(parent.get(), kAsideKind, false);
        // Renamed and not deleted, so that it can be put back if the next rename fails.
        if (renameat(parent.get(), leaf.constData(), parent.get(), asideName.c_str()) != 0)
            return systemFailure("Setting the older folder aside", errno);
    } else if (errno != ENOENT) {
        return systemFailure("Looking at the destination", errno);
    }
    if (renameat(parent.get(), stagingName.c_str(), parent.get(), leaf.constData()) != 0) {
        // Saved first, because the renameat() that restores the older folder may overwrite errno.
        const int error = errno;
        if (!asideName.empty())
            renameat(parent.get(), asideName.c_str(), parent.get(), leaf.constData());
        return systemFailure("Moving the unpacked folder into place", error);
    }
    // The staging name is gone now that its folder stands at the destination, so there is nothing
    // left to clean up.
    cleanup.armed = false;
    // A failure to delete the older content doesn't fail the unpacking; what stays keeps its
    // "replaced" name, which removeStaleStaging() looks for.
    if (!asideName.empty())
        removeTree(parent.get(), asideName.c_str());
    return Status::success();
}

// Goes by names alone and can't tell a leftover from a folder still in use, so it must not run
// while an extract() is working in the same folder.
Status ZipExtractor::removeStaleStaging(const QString &folder)
{
    FileDescriptor folderFd(open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folderFd.get() < 0)
        return systemFailure("Opening the folder", errno);
    // Names are gathered before anything is deleted, so the listing isn't disturbed by the
    // removals.
    std::vector<QString> stale;
    {
        // The listing reads its own descriptor; folderFd stays open for nothing else.
        DIR *dir = fdopendir(dup(folderFd.get()));
        if (!dir)
            return systemFailure("Reading the folder", errno);
        while (const dirent *entry = readdir(dir)) {
            if (isFreshName(entry->d_name, kStagingKind) || isFreshName(entry->d_name, kAsideKind))
                stale.push_back(QFile::decodeName(entry->d_name));
        }
        closedir(dir);
    }
    Status result = Status::success();
    // One failure doesn't stop the rest. The first one is returned: if the second and third of
    // four fail, the fourth is still tried and the second's error is reported.
    for (const QString &name : stale) {
        const Status removed = FileRemoval::removeEntryInside(folder, name);
        if (!removed && result)
            result = removed;
    }
    return result;
}
