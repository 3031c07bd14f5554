// Product packages of the demo tenant.
//
// GET /packages/<id>.zip            the product's zip: a file <data>/packages/<id>.zip when one lies there
//                                   (a big one is streamed from disk), otherwise one made on first request
//                                   by the sample library and kept there: a reader book, a video package
//                                   or a page, after the catalogue entry of the id; the reserved ids of
//                                   PackageRoutes.h (9901 to 9910) serve product 101's hostile packages.
// GET /packages/<id>/<name>.<ext>   a single file: <data>/packages/<id>/<name>.<ext> when present, otherwise
//                                   a short text made from the names.
// "Range: bytes=N-" is answered 206 with Content-Range; N at or past the end 416. Every reply carries an
// ETag and a Last-Modified of the file; a Range with an "If-Range" that names neither (the file changed) is
// answered 200 with the whole file. Query and Range are recorded by the server. Faults of the package path
// apply: status (302 with or without "location", 204, 500 …), drop, delay, and for the delivery truncateAt
// (drop after N bytes), trickle, bytesPerSecond, chunked, announcedLength (a Content-Length that lies).
#include "routes/PackageRoutes.h"
#include "DemoCatalogue.h"
#include "DemoSampleLibrary.h"
#include "DemoServer.h"

#include <httplib.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>

#include <chrono>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

// The package of the id: a hostile one for a reserved id, otherwise the
// product's own as the catalogue describes it.
bool writePackage(DemoServer &demo, const QString &id, const QString &path)
{
    for (const DemoPackages::ReservedPackage &reserved : DemoPackages::kReservedPackages) {
        if (QString::number(reserved.id) == id)
            return DemoSampleLibrary::writeHostilePackage(path, reserved.kind,
                                                          QString::number(DemoPackages::kHostileProductId));
    }
    if (const std::optional<QJsonObject> entry = DemoCatalogue::entry(demo, id))
        return DemoSampleLibrary::writeProductPackage(path, *entry);
    // Past the catalogue's size the id still gives an entry; below its first id, a page.
    bool isNumber = false;
    const int number = id.toInt(&isNumber);
    if (isNumber && number >= DemoCatalogue::kFirstId)
        return DemoSampleLibrary::writeProductPackage(path, DemoCatalogue::makeEntry(number, demo.baseUrl()));
    return DemoSampleLibrary::writePagePackage(path, id);
}

// The file to send: made when it is missing (small demo content), kept in the data folder.
QString packageFile(DemoServer &demo, const QString &id, const QString &fileName)
{
    static std::mutex making;
    const QString folder = demo.dataDir() + QStringLiteral("/packages");
    const QString path = fileName.isEmpty() ? QString(folder + QLatin1Char('/') + id + QStringLiteral(".zip"))
                                            : QString(folder + QLatin1Char('/') + id + QLatin1Char('/') + fileName);
    std::lock_guard lock(making);
    if (QFileInfo(path).isFile())
        return path;
    QDir().mkpath(QFileInfo(path).absolutePath());
    const QString madeAt = path + QStringLiteral(".making");
    if (fileName.isEmpty()) {
        if (!writePackage(demo, id, madeAt))
            return {};
    } else {
        QFile file(madeAt);
        if (!file.open(QIODevice::WriteOnly))
            return {};
        file.write("Demo file " + fileName.toUtf8() + " of product " + id.toUtf8() + "\n");
        file.close();
    }
    if (!QFile::rename(madeAt, path))
        return {};
    return path;
}

// The validators of the open file: a strong ETag that changes with its size, time and inode, and its
// modification time as an HTTP date.
std::pair<std::string, std::string> validatorsOf(int fd)
{
    struct stat info
    {
    };
    if (::fstat(fd, &info) != 0)
        return {};
    // Appended piece by piece: GCC 12 at -O3 takes `"\"" + std::string` for an
    // overlapping copy (-Wrestrict), which fails a Release build with -Werror.
    std::string etag(1, '"');
    etag.append(std::to_string(info.st_size)).append(1, '-').append(std::to_string(info.st_mtim.tv_sec));
    etag.append(1, '.').append(std::to_string(info.st_mtim.tv_nsec)).append(1, '-');
    etag.append(std::to_string(info.st_ino)).append(1, '"');
    const QDateTime modified = QDateTime::fromSecsSinceEpoch(info.st_mtim.tv_sec, Qt::UTC);
    const std::string date =
        QLocale::c().toString(modified, QStringLiteral("ddd, dd MMM yyyy hh:mm:ss 'GMT'")).toStdString();
    return {etag, date};
}

void servePackage(DemoServer &demo, const QString &id, const QString &fileName, const httplib::Request &req,
                  httplib::Response &res)
{
    const std::optional<DemoFault> fault = DemoServer::takeDeliveryFault();
    const QString path = packageFile(demo, id, fileName);
    const int fd = path.isEmpty() ? -1 : ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        DemoServer::replyJson(res, {{QStringLiteral("error"), QStringLiteral("no package")}}, 404);
        return;
    }
    auto file = std::shared_ptr<int>(new int(fd), [](int *held) {
        ::close(*held);
        delete held;
    });
    const size_t size = size_t(QFileInfo(path).size());
    const char *type = fileName.isEmpty() ? "application/zip" : "application/octet-stream";

    if (fault && fault->chunked) {
        // The whole file, chunked: no length and no range.
        res.status = 200;
        res.set_chunked_content_provider(type, [file, size](size_t offset, httplib::DataSink &sink) {
            if (offset >= size) {
                sink.done();
                return true;
            }
            std::vector<char> buffer(std::min<size_t>(64 * 1024, size - offset));
            const ssize_t got = ::pread(*file, buffer.data(), buffer.size(), off_t(offset));
            return got > 0 && sink.write(buffer.data(), size_t(got));
        });
        return;
    }
    const auto [etag, lastModified] = validatorsOf(*file);
    if (!etag.empty()) {
        res.set_header("ETag", etag);
        res.set_header("Last-Modified", lastModified);
    }
    if (!req.ranges.empty() && req.has_header("If-Range")) {
        const std::string validator = req.get_header_value("If-Range");
        // Another version than the client holds a part of: the whole file, 200. The request is the server's
        // own object, handed in as const; the server answers by its ranges.
        if (validator != etag && validator != lastModified)
            const_cast<httplib::Request &>(req).ranges.clear();
    }
    if (req.ranges.size() == 1) {
        const auto first = req.ranges.front().first;
        if (first >= 0 && size_t(first) >= size) {
            res.status = 416;
            res.set_header("Content-Range", "bytes */" + std::to_string(size));
            return;
        }
    }
    // The server answers a range with 206 and Content-Range and asks the provider for those offsets.
    const size_t stopAt = fault && fault->truncateAt >= 0 ? size_t(fault->truncateAt) : size_t(-1);
    const size_t piece = fault && fault->bytesPerSecond > 0 ? std::max<size_t>(1, size_t(fault->bytesPerSecond) / 20)
                         : fault && fault->trickleBytes > 0 ? size_t(fault->trickleBytes)
                                                            : 1024 * 1024;
    const auto pause = fault && fault->bytesPerSecond > 0 ? std::chrono::milliseconds(50)
                       : fault && fault->trickleBytes > 0 ? std::chrono::milliseconds(fault->tricklePauseMs)
                                                          : std::chrono::milliseconds(0);
    auto sent = std::make_shared<size_t>(0);
    const size_t announced = fault && fault->announcedLength >= 0 ? size_t(fault->announcedLength) : size;
    res.set_content_provider(
        announced, type,
        [file, size, piece, pause, stopAt, sent](size_t offset, size_t length, httplib::DataSink &sink) {
            if (pause.count() > 0)
                std::this_thread::sleep_for(pause);
            if (offset >= size)
                return false; // past the file: a longer length was announced
            size_t want = std::min({piece, length, size - offset});
            if (*sent + want > stopAt)
                want = stopAt - *sent;
            if (want == 0)
                return false; // drop: the connection closes short of the promised length
            std::vector<char> buffer(want);
            const ssize_t got = ::pread(*file, buffer.data(), want, off_t(offset));
            if (got <= 0)
                return false;
            *sent += size_t(got);
            return sink.write(buffer.data(), size_t(got));
        });
}

} // namespace

DEMO_ROUTES(Packages)
{
    server.Get(R"(/packages/([0-9]+)\.zip)", [&demo](const httplib::Request &req, httplib::Response &res) {
        servePackage(demo, QString::fromStdString(req.matches[1]), {}, req, res);
    });
    server.Get(R"(/packages/([0-9]+)/([A-Za-z0-9_-]+\.[A-Za-z0-9]{0,16}))", [&demo](const httplib::Request &req,
                                                                                    httplib::Response &res) {
        servePackage(demo, QString::fromStdString(req.matches[1]), QString::fromStdString(req.matches[2]), req, res);
    });
}
