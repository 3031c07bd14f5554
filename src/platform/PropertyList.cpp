/*
 * Turns property-list bytes and files into QVariant values and writes values back as XML, with
 * libplist doing the parsing and printing. On reading, readRegularFile fetches a bounded number of
 * bytes, parse has PropertyListCheck examine them before libplist builds a tree, and toVariant
 * copies that tree into Qt values. readSettingsDictionary takes the same path but also tells a
 * missing file from a damaged one and sets the damaged one aside. On writing, a value goes through
 * fromVariant and toXml to AtomicFile, and one that can't be converted leaves the target file
 * untouched.
 */
#include "platform/PropertyList.h"

#include "platform/AtomicFile.h"
#include "platform/Log.h"
#include "platform/PropertyListCheck.h"

#include <QDateTime>
#include <QFile>
#include <QTimeZone>

#include <plist/plist.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// plist_t is an untyped pointer, hence the unique_ptr to void. Only the root of a tree may be held
// this way, since plist_free takes the children with it.
struct PlistDeleter
{
    void operator()(void *node) const { plist_free(static_cast<plist_t>(node)); }
};
using PlistPtr = std::unique_ptr<void, PlistDeleter>;

// Seconds between the Unix epoch and 2001-01-01, the property-list epoch.
constexpr qint64 kPlistEpochOffset = 978307200;

// Bounds the conversion whatever reached it: every node made counts.
struct Conversion
{
    // Nodes and dictionary keys counted so far.
    qint64 values = 0;
    bool refused = false;
};

// Copies a node and, by recursion, what lies below it; the root comes in at depth 1. Once refused
// is set it stays set and the loops stop, so the caller must look at the flag before it uses the
// result, which may be partial.
QVariant toVariant(plist_t node, Conversion &conversion, int depth)
{
    // Depth 100 still passes and 101 is refused; likewise the 200000th value passes and the next
    // one does not.
    if (conversion.refused || depth > PropertyList::kMaxDepth || ++conversion.values > PropertyList::kMaxValues) {
        conversion.refused = true;
        return {};
    }
    switch (plist_get_node_type(node)) {
    case PLIST_BOOLEAN: {
        uint8_t value = 0;
        plist_get_bool_val(node, &value);
        return bool(value);
    }
    case PLIST_UINT: {
        uint64_t value = 0;
        plist_get_uint_val(node, &value);
        return qint64(value);
    }
    case PLIST_REAL: {
        double value = 0;
        plist_get_real_val(node, &value);
        return value;
    }
    case PLIST_STRING: {
        // libplist hands out a malloc'd copy that the caller must free, here and for data and
        // dictionary keys.
        char *text = nullptr;
        plist_get_string_val(node, &text);
        QString result = QString::fromUtf8(text ? text : "");
        free(text);
        return result;
    }
    case PLIST_DATA: {
        char *data = nullptr;
        uint64_t length = 0;
        plist_get_data_val(node, &data, &length);
        QByteArray result(data, qsizetype(length));
        free(data);
        return result;
    }
    case PLIST_DATE: {
        int32_t sec = 0;
        int32_t usec = 0;
        plist_get_date_val(node, &sec, &usec);
        // Widened to 64 bits before the multiplication, which would overflow 32 bits. Second 0
        // with 500000 microseconds gives 978307200500 ms, half a second into 2001 in UTC.
        return QDateTime::fromMSecsSinceEpoch((qint64(sec) + kPlistEpochOffset) * 1000 + usec / 1000, QTimeZone::utc());
    }
    case PLIST_ARRAY: {
        QVariantList list;
        // The items still belong to the array, so they are not freed here; the guard on the root
        // in parse frees the whole tree.
        const uint32_t count = plist_array_get_size(node);
        for (uint32_t i = 0; i < count && !conversion.refused; ++i)
            list.append(toVariant(plist_array_get_item(node, i), conversion, depth + 1));
        return list;
    }
    case PLIST_DICT: {
        QVariantMap map;
        plist_dict_iter it = nullptr;
        plist_dict_new_iter(node, &it);
        // A null item marks the end of the dictionary. The key is freed on both ways out of a
        // turn, and the iterator after the loop.
        while (!conversion.refused) {
            char *key = nullptr;
            plist_t item = nullptr;
            plist_dict_next_item(node, it, &key, &item);
            if (!item) {
                free(key);
                break;
            }
            // The key is a value of its own in the limits' count.
            ++conversion.values;
            map.insert(QString::fromUtf8(key ? key : ""), toVariant(item, conversion, depth + 1));
            free(key);
        }
        free(it);
        return map;
    }
    // Other node types don't fail the conversion: they give an invalid QVariant, which keeps its
    // place in the list or map.
    default:
        return {};
    }
}

// Nothing for a value with no property-list form; sets tooDeep (and gives
// nothing) past kMaxDepth, so that the writer's own recursion stays bounded.
plist_t fromVariant(const QVariant &value, int depth, bool &tooDeep)
{
    if (depth > PropertyList::kMaxDepth) {
        tooDeep = true;
        return nullptr;
    }
    // A string variant is let through even when null and is written as an empty string; other null
    // values are left out by the container that holds them.
    if (!value.isValid() || (value.isNull() && value.typeId() != QMetaType::QString))
        return nullptr;
    switch (value.typeId()) {
    case QMetaType::Bool:
        return plist_new_bool(value.toBool());
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::ULong:
        return plist_new_uint(uint64_t(value.toLongLong()));
    case QMetaType::Double:
    case QMetaType::Float:
        return plist_new_real(value.toDouble());
    case QMetaType::QByteArray: {
        const QByteArray data = value.toByteArray();
        return plist_new_data(data.constData(), uint64_t(data.size()));
    }
    case QMetaType::QDateTime: {
        // The reverse of the date step in toVariant: 978307200500 ms becomes 500, which splits
        // into second 0 and 500000 microseconds.
        const qint64 ms = value.toDateTime().toMSecsSinceEpoch() - kPlistEpochOffset * 1000;
        return plist_new_date(int32_t(ms / 1000), int32_t((ms % 1000) * 1000));
    }
    case QMetaType::QVariantList:
    case QMetaType::QStringList: {
        plist_t array = plist_new_array();
        // An item without a property-list form is skipped and later ones move up, so a list of 1,
        // null, 2 is written as 1, 2. An appended node belongs to the array from then on.
        for (const QVariant &item : value.toList()) {
            if (plist_t node = fromVariant(item, depth + 1, tooDeep))
                plist_array_append_item(array, node);
        }
        // Excess depth fails the whole value, unlike a null item. Each container on the way up
        // frees its partial tree and returns null, so the root ends up null as well.
        if (tooDeep) {
            plist_free(array);
            return nullptr;
        }
        return array;
    }
    case QMetaType::QVariantMap:
    case QMetaType::QVariantHash: {
        plist_t dict = plist_new_dict();
        // Going through QVariantMap visits the keys in sorted order, also for a hash, whose own
        // order can vary between runs.
        const QVariantMap map = value.toMap();
        for (auto it = map.cbegin(); it != map.cend(); ++it) {
            if (plist_t node = fromVariant(it.value(), depth + 1, tooDeep))
                plist_dict_set_item(dict, it.key().toUtf8().constData(), node);
        }
        if (tooDeep) {
            plist_free(dict);
            return nullptr;
        }
        return dict;
    }
    default:
        // QString has no case of its own and lands here, together with other types Qt can turn
        // into text. A QUrl, for example, is written as a string and reads back as one.
        if (value.canConvert<QString>())
            return plist_new_string(value.toString().toUtf8().constData());
        return nullptr;
    }
}

// The bytes of a regular file, read without blocking on anything else.
struct FileRead
{
    // Starts as kUnusable, so a result counts as a failure until something else is set.
    enum Kind { kRead, kMissing, kFolder, kUnusable } kind = kUnusable;
    QByteArray bytes;
    QString problem; // for kUnusable
};

// Fills bytes only for kRead and problem only for kUnusable. An empty path counts as missing.
FileRead readRegularFile(const QString &path)
{
    FileRead result;
    auto unusable = [&](const QString &problem) {
        result.kind = FileRead::kUnusable;
        result.problem = problem;
        return result;
    };
    auto errorText = [](int error) { return QString::fromLocal8Bit(std::strerror(error)); };
    if (path.isEmpty()) {
        result.kind = FileRead::kMissing;
        return result;
    }
    const QByteArray native = QFile::encodeName(path);
    // Looked at before it is opened: opening a pipe or a device can block or
    // act on the device.
    struct stat info = {};
    if (::stat(native.constData(), &info) != 0) {
        // ENOTDIR means a parent in the path is not a folder, so nothing can stand at the path
        // either.
        if (errno == ENOENT || errno == ENOTDIR) {
            result.kind = FileRead::kMissing;
            return result;
        }
        return unusable(errorText(errno));
    }
    if (S_ISDIR(info.st_mode)) {
        result.kind = FileRead::kFolder;
        return result;
    }
    if (!S_ISREG(info.st_mode))
        return unusable(QStringLiteral("not a regular file"));
    // Refuses a big file before any memory is taken for it; the read loop below enforces the cap
    // again on what is actually read.
    if (info.st_size > PropertyList::kMaxFileSize)
        return unusable(QStringLiteral("larger than %1 bytes").arg(PropertyList::kMaxFileSize));
    // Checked again on the open file, in case the item was replaced between.
    const int fd = ::open(native.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return unusable(errorText(errno));
    QByteArray bytes;
    QString problem;
    // O_NONBLOCK keeps open from waiting if a pipe took the file's place after stat. fstat asks
    // about the descriptor itself, so its answer holds for what is read next.
    if (::fstat(fd, &info) != 0) {
        problem = errorText(errno);
    } else if (!S_ISREG(info.st_mode)) {
        problem = QStringLiteral("not a regular file");
    } else {
        // One byte more than allowed tells a file that grew past the cap.
        bytes.resize(qsizetype(std::min<qint64>(info.st_size, PropertyList::kMaxFileSize) + 1));
        // Reads until end of file or a full buffer. A 100-byte file gets a 101-byte buffer: the
        // first read may bring all 100, the next returns 0 and ends the loop.
        qsizetype filled = 0;
        while (filled < bytes.size()) {
            const ssize_t n = ::read(fd, bytes.data() + filled, size_t(bytes.size() - filled));
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0) {
                problem = errorText(errno);
                break;
            }
            if (n == 0)
                break;
            filled += n;
            // A full buffer means the file holds more than its reported size, so the buffer
            // doubles, up to one byte over the cap. At that size it grows no more, the loop ends
            // and the test below refuses the file.
            if (filled == bytes.size() && bytes.size() <= PropertyList::kMaxFileSize)
                bytes.resize(std::min<qsizetype>(bytes.size() * 2, PropertyList::kMaxFileSize + 1));
        }
        bytes.truncate(filled);
        if (problem.isEmpty() && bytes.size() > PropertyList::kMaxFileSize)
            problem = QStringLiteral("larger than %1 bytes").arg(PropertyList::kMaxFileSize);
    }
    ::close(fd);
    // The steps above only record a problem instead of returning, so that the descriptor is closed
    // on every path.
    if (!problem.isEmpty())
        return unusable(problem);
    result.kind = FileRead::kRead;
    result.bytes = std::move(bytes);
    return result;
}

// Chooses the format by the first bytes, and libplist gets to see the bytes only after the
// matching check has passed. The failure message ends up in the log and in the result of
// readSettingsDictionary.
Result<QVariant> parse(const QByteArray &bytes)
{
    if (bytes.isEmpty())
        return Result<QVariant>::failure(QStringLiteral("empty"));
    plist_t root = nullptr;
    // Anything that starts like a binary list is read as one, never as XML.
    if (bytes.startsWith("bplist")) {
        if (Status checked = PropertyListCheck::checkBinary(bytes); !checked)
            return Result<QVariant>::failure(checked.message());
        // Both checks refuse more than kMaxFileSize bytes, so the size fits the 32-bit length.
        plist_from_bin(bytes.constData(), uint32_t(bytes.size()), &root);
    } else {
        if (Status checked = PropertyListCheck::checkXml(bytes); !checked)
            return Result<QVariant>::failure(checked.message());
        plist_from_xml(bytes.constData(), uint32_t(bytes.size()), &root);
    }
    if (!root)
        return Result<QVariant>::failure(QStringLiteral("not a property list"));
    PlistPtr guard(root);
    Conversion conversion;
    QVariant value = toVariant(root, conversion, 1);
    // The partial value is discarded, so a caller never takes a cut-off list for the whole one.
    if (conversion.refused)
        return Result<QVariant>::failure(QStringLiteral("too many or too deeply nested values"));
    return Result<QVariant>::success(std::move(value));
}

// Keeps one copy of a damaged settings file beside it; the item itself is
// moved there when its bytes could not be read.
void keepDamagedCopy(const QString &path, const FileRead &file, const QString &problem)
{
    const QString copy = path + QStringLiteral(".damaged");
    QString failed;
    // Bytes already in memory are written out as a copy and the original stays in place. An
    // unusable item is renamed instead, which leaves its path empty, so the next read reports
    // kMissing.
    if (file.kind == FileRead::kRead) {
        if (Status written = AtomicFile::write(copy, file.bytes); !written)
            failed = written.message();
    } else if (::rename(QFile::encodeName(path).constData(), QFile::encodeName(copy).constData()) != 0) {
        failed = QString::fromLocal8Bit(std::strerror(errno));
    }
    // A failed copy is only logged; the caller reports kDamaged in either case.
    if (failed.isEmpty())
        qCWarning(lcPlatform).noquote()
            << QStringLiteral("settings file %1 is damaged (%2); kept as %3").arg(path, problem, copy);
    else
        qCWarning(lcPlatform).noquote()
            << QStringLiteral("settings file %1 is damaged (%2); no copy kept: %3").arg(path, problem, failed);
}

} // namespace

namespace PropertyList {

std::optional<QVariant> fromBytes(const QByteArray &bytes)
{
    Result<QVariant> value = parse(bytes);
    if (!value)
        return std::nullopt;
    return std::move(value).value();
}

std::optional<QVariant> readFile(const QString &path)
{
    const FileRead file = readRegularFile(path);
    if (file.kind != FileRead::kRead)
        return std::nullopt;
    return fromBytes(file.bytes);
}

std::optional<QVariantMap> readDictionary(const QString &path)
{
    const auto value = readFile(path);
    // The type is tested first because toMap gives an empty map for a list or a number, which
    // would hide a wrong root.
    if (!value || value->typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    return value->toMap();
}

// A missing file or a folder returns at once with nothing moved or logged. An unusable item and
// bytes that don't parse to a dictionary both go on to keepDamagedCopy.
Result<QVariantMap> readSettingsDictionary(const QString &path)
{
    const FileRead file = readRegularFile(path);
    switch (file.kind) {
    case FileRead::kMissing:
        return Result<QVariantMap>::failure(kMissing, QStringLiteral("no file at %1").arg(path));
    case FileRead::kFolder:
        return Result<QVariantMap>::failure(kDamaged, QStringLiteral("a folder stands at %1").arg(path));
    case FileRead::kRead:
    case FileRead::kUnusable:
        break;
    }
    QString problem = file.problem;
    if (file.kind == FileRead::kRead) {
        // Has to come before parse, which treats empty bytes as a failure.
        if (file.bytes.isEmpty())
            return Result<QVariantMap>::success({});
        const Result<QVariant> value = parse(file.bytes);
        if (value && value->typeId() == QMetaType::QVariantMap)
            return Result<QVariantMap>::success(value->toMap());
        problem = value ? QStringLiteral("the root is not a dictionary") : value.message();
    }
    keepDamagedCopy(path, file, problem);
    return Result<QVariantMap>::failure(kDamaged, QStringLiteral("%1: %2").arg(path, problem));
}

QByteArray toXml(const QVariant &value)
{
    bool tooDeep = false;
    plist_t root = fromVariant(value, 1, tooDeep);
    // tooDeep needs no look of its own, as fromVariant returns null in that case too.
    if (!root)
        return {};
    PlistPtr guard(root);
    char *xml = nullptr;
    uint32_t length = 0;
    plist_to_xml(root, &xml, &length);
    QByteArray result(xml, qsizetype(length));
    free(xml);
    return result;
}

Status writeFile(const QString &path, const QVariant &value)
{
    const QByteArray xml = toXml(value);
    // An empty dictionary still has XML text, so empty text here means there is nothing to write.
    // Returning now keeps the file that is already at the path.
    if (xml.isEmpty()) {
        return Status::failure(
            QStringLiteral("value has no property-list form, or is nested more than %1 deep").arg(kMaxDepth));
    }
    return AtomicFile::write(path, xml);
}

} // namespace PropertyList
