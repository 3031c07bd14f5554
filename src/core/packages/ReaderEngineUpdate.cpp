// The reader engine update from the tenant server: the check, the offer, the
// download and the install. One update runs at a time; its phases change on
// the main thread only.
#include "core/packages/ReaderEngineUpdate.h"

#include "core/packages/PackagesLog.h"

#include "core/productdb/DatabaseConnect.h"
#include "core/services/ServiceReply.h"
#include "core/services/TenantHosts.h"
#include "core/services/WebServices.h"
#include "core/state/DataFolders.h"
#include "core/state/Queues.h"
#include "core/state/SessionState.h"
#include "core/state/SettingsKeys.h"
#include "core/state/SettingsStore.h"
#include "core/ui/KLAlert.h"
#include "core/ui/ScreenInterfaces.h"
#include "core/ui/UiServices.h"
#include "core/ui/UtilityLoaders.h"
#include "core/util/LocalizedStrings.h"
#include "core/util/ReaderEnginePackage.h"
#include "core/util/Validity.h"
#include "platform/MainQueue.h"
#include "platform/ResumableDownload.h"
#include "platform/URLSessionManager.h"
#include "platform/ZipExtractor.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <atomic>
#include <memory>

namespace {

const QString kDefaultReader = ReaderEnginePackage::engineName();
const QString kNoVersion = QStringLiteral("52.9");
const QString kServicePath = QStringLiteral("/services/download/reader.json");
const QString kReplyKey = QStringLiteral("downloadServiceResponse");

enum class Phase { Idle, Checking, Offering, Downloading, Installing };

// How often an offer held back by the sign-in form looks again.
constexpr int kOfferRetryMs = 500;

// Main thread only, but for the flag the tests and the install read.
Phase phase = Phase::Idle;
// Counts the resets: an offer still waiting from before one is dropped.
unsigned offerRound = 0;
std::atomic<bool> running{false};
std::unique_ptr<ResumableDownload> download;

void setPhase(Phase next)
{
    phase = next;
    running.store(next != Phase::Idle);
}

QObject *loaderView()
{
    ScreenPlatform *screens = UiServices::screens();
    return screens ? screens->mainContentView() : nullptr;
}

QString downloadMessage()
{
    return CustomLocalizedString("ID_READER_DOWNLOAD_MESSAGE");
}

QString unpackMessage()
{
    return CustomLocalizedString("ID_READER_UNZIP_MESSAGE");
}

// The leading decimal number of a text, 0 when it has none.
double leadingNumber(const QString &text)
{
    static const QRegularExpression number(QStringLiteral("^\\s*[+-]?(\\d+\\.?\\d*|\\.\\d+)"));
    const QRegularExpressionMatch match = number.match(text);
    return match.hasMatch() ? match.captured(0).trimmed().toDouble() : 0.0;
}

QString textOf(const QVariant &value)
{
    return value.typeId() == QMetaType::QString ? value.toString() : QString();
}

// Ends an accepted update that failed: the loader goes, nothing is kept, and
// the user who said yes is told; the engine in place stays.
void endFailed(const QString &why)
{
    qCWarning(lcPackages).noquote() << "reader update: failed:" << why;
    Utility::stopHSLoaderInView(loaderView());
    setPhase(Phase::Idle);
    KLAlert::displayAlert(CustomLocalizedString("ID_READER_UPDATE_TITLE"),
                          CustomLocalizedString("ID_READER_UPDATE_FAILED_MESSAGE"),
                          CustomLocalizedString("ID_ALERT_BUTTON_TITLE_OK"));
}

// The install reports no progress that could put its loader back, so the
// loader is watched: when another step (a sign-in ending) takes it down before
// the install's end, it comes back on the next turn. Also puts it up again
// when such a step took the download's loader down.
void showInstallLoader()
{
    Utility::startHSLoaderInView(loaderView(), unpackMessage(), QString());
    // Behind the start on the main queue, so its overlay is there.
    MainQueue::async([] {
        if (phase != Phase::Installing)
            return;
        const QList<QObject *> overlays = Utility::allHSLoadersForView(loaderView());
        if (overlays.isEmpty())
            return;
        // On the next turn: a window being torn down takes its overlay with it.
        QObject::connect(overlays.first(), &QObject::destroyed, [] {
            MainQueue::async([] {
                if (phase == Phase::Installing)
                    showInstallLoader();
            });
        });
    });
}

void install(const QString &zipPath, const QString &sha256)
{
    setPhase(Phase::Installing);
    showInstallLoader();
    Queues::shared().operationsQueue().async([zipPath, sha256] {
        Status installed = Status::success();
        if (!sha256.isEmpty()) {
            QFile file(zipPath);
            QCryptographicHash hash(QCryptographicHash::Sha256);
            if (!file.open(QIODevice::ReadOnly) || !hash.addData(&file) ||
                QString::fromLatin1(hash.result().toHex()) != sha256)
                installed = Status::failure(ZipExtractor::Refused, QStringLiteral("the package's checksum differs"));
        }
        const QString engineFolder = DataFolders::shared().dataDownloadPath() + QLatin1Char('/') + kDefaultReader;
        // The start-up install's rule, so an update can never put in an engine that one would refuse.
        if (installed)
            installed = ReaderEnginePackage::install(zipPath, engineFolder);
        if (!QFile::remove(zipPath) && QFileInfo::exists(zipPath))
            qCWarning(lcPackages) << "reader update: the package could not be deleted";
        if (!installed) {
            MainQueue::async([why = installed.message()] { endFailed(why); });
            return;
        }
        // Recorded only after the swap, and as the installed version file
        // says, so the version always describes the folder.
        const QString version = ReaderEnginePackage::installedVersion(engineFolder);
        SettingsStore &settings = SettingsStore::shared();
        settings.dicAppSettings().setValue(QString::fromLatin1(SettingsKeys::kReaderVersion), version);
        settings.saveAppSettings();
        Queues::shared().databaseQueue().async([version] {
            DatabaseConnect::updateReaderVersionToDatabase(kDefaultReader, version);
            MainQueue::async([version] {
                qCInfo(lcPackages).noquote() << "reader update: engine" << version << "installed";
                Utility::stopHSLoaderInView(loaderView());
                setPhase(Phase::Idle);
            });
        });
    });
}

void downloadEnded(int httpStatus, const QString &failure, const QString &temporary, const QString &sha256)
{
    if (!download)
        return;
    // Released after this callback has returned; no callback follows a cancel.
    download->cancel();
    MainQueue::async([held = std::shared_ptr<ResumableDownload>(std::move(download))] {});
    const QString zipPath = DataFolders::shared().dataDownloadPath() + QStringLiteral("/reader.zip");
    if (!failure.isEmpty() || (httpStatus != 200 && httpStatus != 206) || !QFileInfo(temporary).isFile()) {
        QFile::remove(temporary);
        endFailed(failure.isEmpty() ? QStringLiteral("HTTP status %1").arg(httpStatus) : failure);
        return;
    }
    QFile::remove(zipPath);
    if (!QFile::rename(temporary, zipPath)) {
        QFile::remove(temporary);
        endFailed(QStringLiteral("the package could not be moved into place"));
        return;
    }
    install(zipPath, sha256);
}

void callToGetReaderPath(const ReaderEngineUpdate::Reply &offer)
{
    const QUrl package = ReaderEngineUpdate::packageAddress(offer.readerPath);
    const QString data = DataFolders::shared().dataDownloadPath();
    const QString incomplete = data + QStringLiteral("/Incomplete");
    if (!package.isValid() || data.isEmpty() || !QDir().mkpath(incomplete)) {
        endFailed(QStringLiteral("package address refused or no data folder"));
        return;
    }
    setPhase(Phase::Downloading);
    ResumableDownload::Request request;
    request.url = package;
    request.partialPath = incomplete + QStringLiteral("/reader.zip.part");
    // Under its own name until the transfer has ended well.
    request.targetPath = incomplete + QStringLiteral("/reader.zip.download");
    request.resume = false;
    request.allowedHosts = TenantHosts::packageHosts();
    ResumableDownload::discardPartial(request.partialPath);
    QFile::remove(request.targetPath);
    const QString temporary = request.targetPath;

    Utility::startHSLoaderInView(loaderView(), downloadMessage(), QString());
    download = std::make_unique<ResumableDownload>(std::move(request));
    download->setProgressHandler([](const ResumableDownload::Progress &progress) {
        qCDebug(lcPackages) << "reader update: progress" << progress.fileBytes;
        // An error reply's or a redirect's body is no progress of the package.
        if (progress.httpStatus != 200 && progress.httpStatus != 206)
            return;
        // No percentage while the size is unknown. Each report puts the
        // loader up again if another step (a sign-in ending) took it down:
        // the download shows until its end.
        if (progress.fileExpected <= 0) {
            Utility::startHSLoaderInView(loaderView(), downloadMessage(), QString());
            return;
        }
        const int percent = int(float(progress.fileBytes) / float(progress.fileExpected) * 100.0f);
        const QString shown = QString::number(percent);
        Utility::startHSLoaderInView(loaderView(), downloadMessage(), shown);
        if (progress.fileBytes == progress.fileExpected)
            Utility::updateMessagesInHSLoaderInView(loaderView(), unpackMessage(), shown);
    });
    const QString sha256 = offer.sha256;
    download->setFailedHandler([temporary, sha256](const ResumableDownload::Error &error) {
        downloadEnded(error.httpStatus, error.text.isEmpty() ? QStringLiteral("failed") : error.text, temporary,
                      sha256);
    });
    download->setFinishedHandler([temporary, sha256](int status) { downloadEnded(status, {}, temporary, sha256); });
    download->start();
}

void offerOnceSignedIn(const ReaderEngineUpdate::Reply &offer, unsigned round);

void manageResponseOfReaderUpdate(const ServiceReply &reply, const std::function<void(bool)> &completion)
{
    qCDebug(lcPackages).noquote() << "reader update: reply"
                                  << QJsonDocument(reply.root()).toJson(QJsonDocument::Compact);
    const std::optional<ReaderEngineUpdate::Reply> read = ReaderEngineUpdate::readReply(reply);
    Utility::stopHSLoaderInView(loaderView());
    completion(false);
    if (!read) {
        setPhase(Phase::Idle);
        return;
    }
    SessionState::shared().setStrReaderUpdateVersion(read->version);
    if (!read->downloadable) {
        qCInfo(lcPackages) << "Latest reader in use.";
        setPhase(Phase::Idle);
        return;
    }
    setPhase(Phase::Offering);
    offerOnceSignedIn(*read, offerRound);
}

// The offer takes the keyboard: over a sign-in form it would take the keys of
// a password being typed, so it waits until a user is signed in.
void offerOnceSignedIn(const ReaderEngineUpdate::Reply &offer, unsigned round)
{
    if (round != offerRound || phase != Phase::Offering)
        return;
    if (ReaderEngineUpdate::signInFormInUse()) {
        MainQueue::after(kOfferRetryMs, [offer, round] { offerOnceSignedIn(offer, round); });
        return;
    }
    KLAlert::displayAlert(CustomLocalizedString("ID_READER_UPDATE_TITLE"),
                          CustomLocalizedString("ID_READER_UPDATE_MESSAGE"),
                          CustomLocalizedString("ID_ALERT_BUTTON_TITLE_OK"),
                          CustomLocalizedString("ID_ALERT_BUTTON_TITLE_CANCEL"), [offer](int response) {
                              if (response == KLAlert::AlertFirstButtonReturn)
                                  callToGetReaderPath(offer);
                              else
                                  setPhase(Phase::Idle);
                          });
}

// installed: the version the product database records for readerName.
void startCheck(QString readerName, QString installed, std::function<void(bool)> completion)
{
    // Another update is under way: this check ends at once. During a download
    // or install the loader shown is theirs and stays.
    if (phase != Phase::Idle) {
        if (phase == Phase::Installing)
            Utility::updateMessagesInHSLoaderInView(loaderView(), unpackMessage(), QString());
        else if (phase != Phase::Downloading)
            Utility::stopHSLoaderInView(loaderView());
        completion(false);
        return;
    }
    setPhase(Phase::Checking);
    if (installed.isEmpty())
        installed = kNoVersion;
    if (readerName.isEmpty())
        readerName = kDefaultReader;

    WebServices *services = WebServices::singletonInstance();
    const QJsonObject argument{
        {QStringLiteral("readerVersion"), ReaderEngineUpdate::requestVersion(installed)},
        {QStringLiteral("deviceVersion"), SessionState::shared().strDeviceType()},
        {QStringLiteral("readerType"), readerName},
        {QStringLiteral("tenant"), services->strTenantID().get()},
        {QStringLiteral("version"), QStringLiteral("1")},
    };
    HttpRequest request;
    request.method = "POST";
    request.url = QUrl(services->strServerURL().get() + kServicePath, QUrl::StrictMode);
    request.headers = {{"Content-Type", "application/json"}, {"Accept", "application/json"}};
    request.body = QJsonDocument(QJsonObject{{QStringLiteral("downloadSrvArg"), argument}}).toJson();
    if (!request.url.isValid() || request.url.host().isEmpty()) {
        Utility::stopHSLoaderInView(loaderView());
        completion(false);
        setPhase(Phase::Idle);
        return;
    }
    services->URLSessionManager()->dataTask(request, [completion](const URLSessionTaskResult &result) {
        const ServiceReply reply = ServiceReply::read(result, kReplyKey);
        if (reply.hasError() || reply.body() == ServiceReply::Body::Missing) {
            Utility::stopHSLoaderInView(loaderView());
            completion(false);
            setPhase(Phase::Idle);
            return;
        }
        manageResponseOfReaderUpdate(reply, completion);
    });
}

} // namespace

namespace ReaderEngineUpdate {

QString requestVersion(const QString &installed)
{
    return QString::asprintf("%.2f", double(float(leadingNumber(installed))));
}

QString announcedVersion(const QVariant &value)
{
    QString text = textOf(value);
    text.remove(QLatin1Char('V'));
    return QString::asprintf("%.2f", leadingNumber(text));
}

std::optional<Reply> readReply(const ServiceReply &reply)
{
    if (!reply.hasCode() || reply.code() != 200)
        return std::nullopt;
    const QVariantMap fields = reply.object().toVariantMap();
    Reply read;
    read.downloadable = fields.value(QStringLiteral("isDownloadable")).typeId() == QMetaType::Bool &&
                        fields.value(QStringLiteral("isDownloadable")).toBool();
    const QVariant path = fields.value(QStringLiteral("readerPath"));
    read.readerPath = path.typeId() == QMetaType::QString ? path.toString() : QStringLiteral("(null)");
    read.version = announcedVersion(fields.value(QStringLiteral("readerVersion")));
    read.sha256 = textOf(fields.value(QStringLiteral("sha256"))).toLower();
    return read;
}

QUrl packageAddress(const QString &readerPath)
{
    if (!Validity::isStringValid(readerPath))
        return {};
    const QUrl url(readerPath, QUrl::TolerantMode);
    return TenantHosts::isTenantOrStorageAddress(url) ? url : QUrl();
}

void check(const QString &readerName, bool existingData, std::function<void(bool)> completion)
{
    Q_UNUSED(existingData); // nothing depends on it
    // The installed version is read on the operations queue, off the screen;
    // the update's state lives on the main thread.
    Queues::shared().operationsQueue().async([readerName, completion = std::move(completion)]() mutable {
        const QString installed = DatabaseConnect::getReaderVersionFromDatabase(readerName).value_or(QString());
        MainQueue::async([readerName, installed, completion = std::move(completion)]() mutable {
            startCheck(
                readerName, installed, completion ? std::move(completion) : [](bool) {});
        });
    });
}

bool isRunning()
{
    return running.load();
}

bool signInFormInUse()
{
    return !SessionState::shared().isUserLoggedIn() && ScreenInterfaces::signInForm() != nullptr;
}

void resetForTesting()
{
    if (download) {
        download->cancel();
        download.reset();
    }
    ++offerRound;
    setPhase(Phase::Idle);
}

} // namespace ReaderEngineUpdate
