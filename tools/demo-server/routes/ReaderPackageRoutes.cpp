// Reader engine packages of the demo tenant.
//
// GET /packages/reader/ostrel-<version>.zip   the offered version's package (DemoReaderPackages::setVersion,
//                                              "102.5" by default) in the build a test chose (setBuild: good
//                                              or hostile); any other version → 404. Faults of the path
//                                              (status, drop, delay …) come from DemoServer::addFault;
//                                              setDelivery sends it whole, 404, 206, without a length or slowly
//                                              (in about 16 pieces).
//                                              "ostrel 102.5.zip" (a space) is the same package;
//                                              setPackage serves a caller's own package instead.
#include "DemoFiles.h"
#include "DemoReaderPackages.h"
#include "DemoServer.h"

#include <httplib.h>
#include <minizip/zip.h>
#include <zlib.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QPair>
#include <QRegularExpression>

#include <algorithm>
#include <chrono>
#include <memory>
#include <mutex>
#include <sys/stat.h>
#include <thread>

namespace {

// Serves a reader engine zip that is put together for each request from the engine folder's files
// and the switches in the server's state, unless a caller's own package is set. The setters only
// write to that state, so a change counts from the next request on. The route checks the version
// and the delivery, packageBytes picks the own package or the chosen build, and enginePackage
// writes the archive through a file under a lock. The delivery then decides how the finished bytes
// are sent.
const QString kVersionKey = QStringLiteral("readerPackageVersion");
const QString kBuildKey = QStringLiteral("readerPackageBuild");
const QString kDeliveryKey = QStringLiteral("readerPackageDelivery");
const QString kOfferKey = QStringLiteral("readerPackageOffer");
const QString kOwnPackageKey = QStringLiteral("readerOwnPackage");

// Writes one deflated entry and closes it. The name goes in as given, which is how the hostile
// builds get names such as ../x into the archive. A mode other than 0 is a Unix file mode, type
// bits included.
bool addEntry(zipFile zip, const QByteArray &name, const QByteArray &data, unsigned mode = 0)
{
    zip_fileinfo info{};
    uLong madeBy = 20;
    if (mode) {
        // Unix modes sit in the upper 16 bits of the external attributes, and the high byte of
        // "made by" has to say 3 (Unix) for a reader to take them as such, so the two are set
        // together. For S_IFLNK | 0777 the mode is 0xA1FF, the attributes become 0xA1FF0000 and
        // madeBy becomes 20 + 768 = 788.
        info.external_fa = uLong(mode) << 16;
        madeBy |= 3 << 8;
    }
    // The negative window bits ask for raw deflate data without a zlib header, as zip entries
    // need.
    if (zipOpenNewFileInZip4_64(zip, name.constData(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                                Z_DEFAULT_COMPRESSION, 0, -MAX_WBITS, DEF_MEM_LEVEL, Z_DEFAULT_STRATEGY, nullptr, 0,
                                madeBy, 0, 0) != ZIP_OK)
        return false;
    const bool written = zipWriteInFileInZip(zip, data.constData(), unsigned(data.size())) == ZIP_OK;
    // The close stands first in the condition so that it runs after a failed write too; the entry
    // must not stay open when the next one begins.
    return zipCloseFileInZip(zip) == ZIP_OK && written;
}

// The package, made through a file in the data folder (minizip writes files).
QByteArray enginePackage(DemoServer &demo, const QString &version, DemoReaderPackages::Build build)
{
    using Build = DemoReaderPackages::Build;
    // Needs no file, so it returns before the lock: 40 times 27 bytes, 1080 bytes of plain text.
    if (build == Build::Noise)
        return QByteArray("This is not a zip package.\n").repeated(40);
    // The file name below is fixed, so two requests building at once would write into the same
    // archive. The lock is held until the bytes have been read back.
    static std::mutex making;
    std::lock_guard lock(making);
    const QString folder = demo.dataDir() + QStringLiteral("/readerPackages");
    QDir().mkpath(folder);
    const QString path = folder + QStringLiteral("/making.zip");
    QFile::remove(path);
    zipFile zip = zipOpen64(QFile::encodeName(path).constData(), APPEND_STATUS_CREATE);
    if (!zip)
        return {};
    const QByteArray versionXml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<reader>\n    <VERSION>" +
                                  version.toUtf8() + "</VERSION>\n</reader>\n";
    const QByteArray page = "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>Reader " + version.toUtf8() +
                            "</title></head><body></body></html>\n";
    // Our real engine page, which shows the version on its toolbar (and in its title, telling builds
    // apart); the least page without its files.
    const QByteArray title = "<title>Reader " + version.toUtf8() + "</title>";
    // Matches a title with or without attributes whose text is exactly "Reader". The whole element
    // is replaced, attributes included, so <title id="t">Reader</title> becomes <title>Reader
    // 102.5</title>; a page with another title is packed unchanged.
    static const QRegularExpression pageTitle(QStringLiteral("<title[^>]*>Reader</title>"));
    QList<QPair<QByteArray, QByteArray>> pageFiles;
    // Takes the files directly in the folder, not those of subfolders, and sorts them by name so
    // that the entries keep the same order from build to build.
    const QFileInfoList engineFiles =
        QDir(DemoFiles::readerEngineFolder()).entryInfoList(QDir::Files | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo &info : engineFiles) {
        QFile file(info.filePath());
        if (!file.open(QIODevice::ReadOnly))
            continue;
        QByteArray data = file.readAll();
        if (info.fileName() == QLatin1String("index.html"))
            data = QString::fromUtf8(data).replace(pageTitle, QString::fromUtf8(title)).toUtf8();
        pageFiles.append({"ostrel/web/build/" + QFile::encodeName(info.fileName()), data});
    }
    // Looks at what was really read, so an index.html that could not be opened counts as missing.
    // The list is then replaced as a whole, and the other engine files are left out too.
    const bool hasPage = std::any_of(pageFiles.cbegin(), pageFiles.cend(),
                                     [](const auto &file) { return file.first.endsWith("/index.html"); });
    if (!hasPage)
        pageFiles = {{"ostrel/web/build/index.html", page}};
    bool ok = true;
    // addEntry stands left of && so that every entry is tried even after a failure; ok only
    // remembers that one failed.
    for (const auto &[name, data] : pageFiles)
        ok = addEntry(zip, name, data) && ok;
    if (build != Build::NoVersionFile)
        ok = addEntry(zip, "ostrel/version.xml", versionXml) && ok;
    // The odd entry comes after the regular ones, so these builds are otherwise complete packages.
    // For the symlink the entry's data is the link's target, ../../x.
    switch (build) {
    case Build::ParentTraversal:
        ok = addEntry(zip, "../x", "escaped\n") && ok;
        break;
    case Build::AbsoluteName:
        ok = addEntry(zip, DemoReaderPackages::kAbsoluteName, "escaped\n") && ok;
        break;
    case Build::Symlink:
        ok = addEntry(zip, "ostrel/escape", "../../x", S_IFLNK | 0777) && ok;
        break;
    case Build::OutsideTop:
        ok = addEntry(zip, "other/index.html", page) && ok;
        break;
    case Build::Good:
    case Build::NoVersionFile:
    case Build::Noise:
        break;
    }
    // zipClose writes the central directory and frees the handle, so it has to run whatever ok
    // says, and before the file is read. An empty result means failure, which the route turns into
    // a 500.
    if (zipClose(zip, nullptr) != ZIP_OK || !ok)
        return {};
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

} // namespace

namespace DemoReaderPackages {

void setVersion(DemoServer &demo, const QString &version)
{
    demo.state().setValue(kVersionKey, version);
}

// isValid() tells a version never set from one set to an empty text. The empty one is kept, and
// then no request can match it, since the route's pattern needs at least one digit.
QString version(DemoServer &demo)
{
    const QVariant set = demo.state().value(kVersionKey);
    return set.isValid() ? set.toString() : QStringLiteral("102.5");
}

void setBuild(DemoServer &demo, Build build)
{
    demo.state().setValue(kBuildKey, int(build));
}

void setDelivery(DemoServer &demo, Delivery delivery)
{
    demo.state().setValue(kDeliveryKey, int(delivery));
}

void setOffer(DemoServer &demo, Offer offer)
{
    demo.state().setValue(kOfferKey, int(offer));
}

// With nothing set, toInt() gives 0, so the enumerator of value 0 is the default; the build and
// the delivery are read in the same way.
Offer offer(DemoServer &demo)
{
    return Offer(demo.state().value(kOfferKey).toInt());
}

// An empty package goes back to the built one, because packageBytes takes empty as not set.
void setPackage(DemoServer &demo, const QByteArray &package)
{
    demo.state().setValue(kOwnPackageKey, package);
}

// A caller's own package is returned whatever the version and the build say. The route still
// compares the version in the path before it asks for the bytes.
QByteArray packageBytes(DemoServer &demo, const QString &version)
{
    const QByteArray own = demo.state().value(kOwnPackageKey).toByteArray();
    if (!own.isEmpty())
        return own;
    return enginePackage(demo, version, Build(demo.state().value(kBuildKey).toInt()));
}

QString packagePath(const QString &version)
{
    return QStringLiteral("/packages/reader/ostrel-%1.zip").arg(version);
}

} // namespace DemoReaderPackages

DEMO_ROUTES(ReaderPackages)
{
    server.Get(R"(/packages/reader/ostrel[- ]([0-9][0-9.]*)\.zip)", [&demo](const httplib::Request &req,
                                                                            httplib::Response &res) {
        using Delivery = DemoReaderPackages::Delivery;
        const QString asked = QString::fromStdString(req.matches[1]);
        const QString offered = DemoReaderPackages::version(demo);
        const auto delivery = Delivery(demo.state().value(kDeliveryKey).toInt());
        // The versions are compared as text, so 102.50 is not 102.5.
        if (asked != offered || delivery == Delivery::NotFound) {
            res.status = 404;
            return;
        }
        const QByteArray package = DemoReaderPackages::packageBytes(demo, offered);
        if (package.isEmpty()) {
            res.status = 500;
            return;
        }
        // The content providers below run after this handler has returned, so they share ownership
        // of the bytes; a reference to a local string would dangle by then.
        auto body = std::make_shared<std::string>(package.toStdString());
        switch (delivery) {
        case Delivery::Partial:
            res.status = 206;
            // The range spans the whole package: 1000 bytes give "bytes 0-999/1000". The empty
            // package was answered above, so size() - 1 cannot wrap around.
            res.set_header("Content-Range",
                           "bytes 0-" + std::to_string(body->size() - 1) + '/' + std::to_string(body->size()));
            res.set_content(*body, "application/zip");
            return;
        case Delivery::NoLength:
            // httplib calls this again with the offset moved on until done() is called. A package
            // of 2500 bytes goes out as 1024, 1024 and 452 bytes, and the call at offset 2500 ends
            // it.
            res.set_chunked_content_provider("application/zip", [body](size_t offset, httplib::DataSink &sink) {
                if (offset >= body->size()) {
                    sink.done();
                    return true;
                }
                return sink.write(body->data() + offset, std::min<size_t>(1024, body->size() - offset));
            });
            return;
        case Delivery::Slow:
            // length is what is still to be sent, so the last piece never runs past the end.
            // 160000 bytes go in 16 pieces of 10000, about half a second in all; 500 bytes go in 8
            // pieces, because of the minimum of 64.
            res.set_content_provider(body->size(), "application/zip",
                                     [body](size_t offset, size_t length, httplib::DataSink &sink) {
                                         std::this_thread::sleep_for(std::chrono::milliseconds(30));
                                         // About 16 pieces, whatever the package's size.
                                         const size_t piece = std::max<size_t>(64, body->size() / 16);
                                         return sink.write(body->data() + offset, std::min<size_t>(length, piece));
                                     });
            return;
        case Delivery::Whole:
        case Delivery::NotFound:
            break;
        }
        res.set_content(*body, "application/zip");
    });
}
