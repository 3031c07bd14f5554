/*
 * Carries one check from the saved token to an installed player folder. The status reply goes
 * through decide(), which leads to nothing, to a download or to the bundled package; both
 * installing paths meet in unZipAssessmentPlayerWithPlayerVersion(). The steps hand over through
 * callbacks, and the shared_ptr these hold keeps the object alive while it waits. The paths end in
 * finish(), where m_finished lets the result out once, so an instance serves a single check.
 */
#include "core/packages/AssessmentPlayerService.h"

#include "core/packages/PackagesLog.h"
#include "core/services/ServiceAddress.h"
#include "core/services/ServiceReply.h"
#include "core/services/TenantHosts.h"
#include "core/services/TokenServices.h"
#include "core/services/UtilityNetwork.h"
#include "core/services/WebServices.h"
#include "core/state/DataFolders.h"
#include "core/state/Queues.h"
#include "core/state/SessionState.h"
#include "core/state/SettingsStore.h"
#include "core/ui/UiServices.h"
#include "core/ui/UtilityLoaders.h"
#include "core/util/LocalizedStrings.h"
#include "core/util/RuntimePackageInstaller.h"
#include "core/util/Validity.h"
#include "core/util/ValueText.h"
#include "platform/Bundle.h"
#include "platform/MainQueue.h"
#include "platform/ResumableDownload.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <atomic>

namespace {

const QString kVersionKey = QStringLiteral("AssessmentPlayerVersion");
const QString kStatusPath = QStringLiteral("/services/secure/assessment/rendering/get-player-status.json");

// Shared by all instances and atomic, so it can be changed while a download's progress handler
// reads it. The default is 1073741824 bytes.
std::atomic<qint64> maxBytes{qint64(1) << 30};

// Looked up afresh for each loader call, so no view pointer is kept across the asynchronous steps.
// Null when no screen platform is set.
QObject *loaderView()
{
    ScreenPlatform *screens = UiServices::screens();
    return screens ? screens->mainContentView() : nullptr;
}

QString message(const char *key)
{
    return CustomLocalizedString(key);
}

} // namespace

std::shared_ptr<AssessmentPlayerService> AssessmentPlayerService::create()
{
    // std::make_shared cannot reach the private constructor, hence the plain new. The shared_ptr
    // is required: later steps call shared_from_this().
    return std::shared_ptr<AssessmentPlayerService>(new AssessmentPlayerService);
}

// Defined here because the header only forward-declares ResumableDownload, and destroying the
// unique_ptr needs the complete type.
AssessmentPlayerService::~AssessmentPlayerService() = default;

qint64 AssessmentPlayerService::maxPackageBytes()
{
    return maxBytes.load();
}

void AssessmentPlayerService::setMaxPackageBytes(qint64 bytes)
{
    maxBytes.store(bytes);
}

std::optional<qint64> AssessmentPlayerService::versionNumber(const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return std::nullopt;
    // A string is taken as it stands; other types, such as a JSON number, go through their text
    // form and meet the same digit test.
    const QString text = value.typeId() == QMetaType::QString ? value.toString() : ValueText::textForm(value);
    // Eighteen digits reach at most 999999999999999999, below the qint64 limit of
    // 9223372036854775807, so the conversion at the end cannot overflow. Leading zeros count
    // towards the 18.
    if (text.isEmpty() || text.size() > 18)
        return std::nullopt;
    for (const QChar c : text) {
        // Compared with the ASCII range, not isDigit(), which also accepts digits of other
        // scripts. "-1", "1.5" and " 7" give none.
        if (c < u'0' || c > u'9')
            return std::nullopt;
    }
    return text.toLongLong();
}

AssessmentPlayerService::Action AssessmentPlayerService::decide(const QVariant &recorded, const QVariant &server)
{
    // With 48414 recorded, an offered 48500 is downloaded, while 48414, an older number or an
    // unreadable one changes nothing.
    const std::optional<qint64> offered = versionNumber(server);
    // A recorded value that is no version ("null", empty, damaged) counts as none.
    if (const std::optional<qint64> installed = versionNumber(recorded))
        return offered && *offered > *installed ? Action::DownloadServerPackage : Action::Nothing;
    // With nothing recorded, an offered 48415 is downloaded; 48414, a lower number or no number
    // installs the built-in package, so a first check still ends with a player when the server
    // names no version.
    return offered && *offered > kBuiltInVersion ? Action::DownloadServerPackage : Action::InstallBuiltIn;
}

QUrl AssessmentPlayerService::statusAddress(const QString &serverUrl, const QString &token, const QString &deviceType)
{
    // Strict parsing makes a malformed server address an invalid URL, which the request step turns
    // down instead of repairing.
    QUrl url(serverUrl + kStatusPath, QUrl::StrictMode);
    // Encoded here so that a "+" of the token reaches the server as itself.
    const QByteArray query =
        "token=" + QUrl::toPercentEncoding(token) + "&deviceType=" + QUrl::toPercentEncoding(deviceType);
    url.setQuery(QString::fromLatin1(query), QUrl::StrictMode);
    return url;
}

void AssessmentPlayerService::getAssessmentPlayerWithCompletionBlock(Completion completion)
{
    // Stored before the first possible exit, because finish() reports through it.
    m_completion = std::move(completion);
    const QString token = TokenServices::savedToken();
    if (!Validity::isStringValid(token)) {
        qCWarning(lcPackages) << "assessment player: no token, no check";
        finish(false);
        return;
    }
    const QString server = WebServices::singletonInstance()->strServerURL().get();
    requestToDownloadAssessmentPlayer(statusAddress(server, token, SessionState::shared().strDeviceType()));
}

void AssessmentPlayerService::requestToDownloadAssessmentPlayer(const QUrl &address)
{
    // Tested before anything is sent; being offline ends the check like any other failure, without
    // touching the installed player.
    if (!Utility::checkInternetConnectivity()) {
        finish(false);
        return;
    }
    // The token travels in the query: only to the tenant over https (or loopback http under the switch).
    if (!address.isValid() || address.host().isEmpty() || !ServiceAddress::maySendSecrets(address)) {
        finish(false);
        return;
    }
    HttpRequest request;
    request.url = address;
    request.timeoutMs = kTimeoutMs;
    // Limits the status reply to 1 MiB; the package itself is bounded separately by
    // maxPackageBytes().
    request.maxBodyBytes = 1024 * 1024;
    // The callback owns a reference, so the check survives even if its starter drops the pointer
    // returned by create().
    auto self = shared_from_this();
    WebServices::singletonInstance()->URLSessionManager()->dataTask(
        request, [self](const URLSessionTaskResult &result) {
            const Result<ServiceReply> reply = ServiceReply::check(result, QStringLiteral("object"));
            if (!reply) {
                qCInfo(lcPackages) << "assessment player: status request failed, status" << result.statusCode;
                self->finish(false);
                return;
            }
            // This code comes from the checked reply and is tested apart from the transfer result,
            // so a delivered reply can still end the check here.
            if (reply->code() != 200) {
                qCInfo(lcPackages) << "assessment player: status code" << reply->code();
                self->finish(false);
                return;
            }
            self->decideOnReply(reply->object().toVariantMap());
        });
}

void AssessmentPlayerService::decideOnReply(const QVariantMap &object)
{
    const QVariant offered = object.value(QStringLiteral("playerVersion"));
    const QVariant recorded = SettingsStore::shared().dicAppSettings().value(kVersionKey);
    switch (decide(recorded, offered)) {
    case Action::Nothing:
        finish(false);
        return;
    case Action::InstallBuiltIn:
        installBuiltIn();
        return;
    case Action::DownloadServerPackage:
        break;
    }
    // A path of another type becomes the empty text rather than being converted.
    const QVariant path = object.value(QStringLiteral("playerPath"));
    const QString text = path.typeId() == QMetaType::QString ? path.toString() : QString();
    // Parsed once: the address checked is the address fetched.
    const QUrl package(text, QUrl::StrictMode);
    if (!Validity::isStringValid(text) || !TenantHosts::isTenantOrStorageAddress(package)) {
        qCWarning(lcPackages) << "assessment player: package address refused";
        finish(false);
        return;
    }
    Utility::startHSLoaderInView(loaderView(), message("ID_ASSESSMENT_DOWNLOAD_MESSAGE"), QString());
    // Dereferencing is sound because decide() chooses a download only when the offered version
    // parses. Writing the number back also normalises it: "0048500" is recorded as "48500".
    downloadAssessmentPlayer(package, QString::number(*versionNumber(offered)));
}

void AssessmentPlayerService::downloadAssessmentPlayer(const QUrl &package, const QString &version)
{
    const QString data = DataFolders::shared().dataDownloadPath();
    const QString incomplete = data + QStringLiteral("/Incomplete");
    if (data.isEmpty() || !QDir().mkpath(incomplete)) {
        downloadOperationFailed(QStringLiteral("no data folder"));
        return;
    }
    // Kept in members because downloadEnded() needs both after this method has returned.
    m_version = version;
    m_zipPath = data + QStringLiteral("/Assessment.zip");
    ResumableDownload::Request request;
    request.url = package;
    // The partial file lives in "Incomplete" and the finished one directly in the data folder, so
    // the two names never meet.
    request.partialPath = incomplete + QStringLiteral("/Assessment.zip.part");
    request.targetPath = m_zipPath;
    // Each attempt starts at byte zero, which is why the partial file is discarded below rather
    // than continued.
    request.resume = false;
    request.idleTimeoutMs = kTimeoutMs;
    request.allowedHosts = TenantHosts::packageHosts();
    // Whatever an earlier attempt left is never installed.
    ResumableDownload::discardPartial(request.partialPath);
    QFile::remove(m_zipPath);

    m_download = std::make_unique<ResumableDownload>(std::move(request));
    // The object owns the download and the download owns its handlers, so these two handlers hold
    // only a weak reference. The finished handler holds the single strong one, and downloadEnded()
    // breaks that cycle by giving the download away.
    const std::weak_ptr<AssessmentPlayerService> weak = weak_from_this();
    m_download->setProgressHandler([weak](const ResumableDownload::Progress &progress) {
        const auto self = weak.lock();
        if (!self || self->m_finished)
            return;
        const qint64 limit = maxPackageBytes();
        // Testing the announced size too stops an oversized package before its bytes have arrived.
        // A package of exactly the limit passes.
        if (progress.fileBytes > limit || progress.fileExpected > limit) {
            self->downloadEnded(0, QStringLiteral("package over the size limit"));
            return;
        }
        // Bytes of an error page are not shown as progress, and an unknown or zero total would
        // make the division below meaningless.
        if (progress.httpStatus != 200 || progress.fileExpected <= 0)
            return;
        // The cast cuts the fraction off: 5 of 8 MB is 62.5 and shows as 62, so 100 is not reached
        // by rounding up.
        const int percent = int(float(progress.fileBytes) / float(progress.fileExpected) * 100.0f);
        const QString shown = QString::number(percent);
        Utility::updateMessagesInHSLoaderInView(loaderView(), message("ID_ASSESSMENT_DOWNLOAD_MESSAGE"), shown);
        if (progress.fileBytes == progress.fileExpected)
            Utility::updateMessagesInHSLoaderInView(loaderView(), message("ID_ASSESSMENT_PLAYER_UNZIP_MESSAGE"), shown);
    });
    m_download->setFailedHandler([weak](const ResumableDownload::Error &error) {
        if (const auto self = weak.lock())
            self->downloadEnded(error.httpStatus, error.text.isEmpty() ? QStringLiteral("failed") : error.text);
    });
    // The download holds the check until it ends.
    auto self = shared_from_this();
    m_download->setFinishedHandler([self](int status) { self->downloadEnded(status, {}); });
    m_download->start();
}

void AssessmentPlayerService::downloadEnded(int httpStatus, const QString &failure)
{
    // A cancel from the size limit and a later handler can both arrive here; the first takes
    // m_download away and the rest stop at this test.
    if (m_finished || !m_download)
        return;
    // Released after this callback has returned; no callback follows a cancel.
    m_download->cancel();
    // The empty task exists only to own the download until the main queue runs it. Moving it out
    // empties m_download and, once destroyed, releases the finished handler's reference to this
    // object.
    MainQueue::async([download = std::shared_ptr<ResumableDownload>(std::move(m_download))] {});
    // Success needs all three: no failure text, status 200 and the file on disk. A 404 without a
    // text is reported as "HTTP status 404".
    if (!failure.isEmpty() || httpStatus != 200 || !QFileInfo::exists(m_zipPath)) {
        QFile::remove(m_zipPath);
        downloadOperationFailed(failure.isEmpty() ? QStringLiteral("HTTP status %1").arg(httpStatus) : failure);
        return;
    }
    unZipAssessmentPlayerWithPlayerVersion(m_zipPath, m_version);
}

void AssessmentPlayerService::installBuiltIn()
{
    const QString data = DataFolders::shared().dataDownloadPath();
    const QString builtIn = Bundle::pathForResource(QStringLiteral("AssessmentPlayer"), QStringLiteral("zip"));
    if (data.isEmpty() || builtIn.isEmpty()) {
        qCWarning(lcPackages) << "assessment player: no built-in package or data folder";
        finish(false);
        return;
    }
    // The unpacker reads real files: the built-in package is copied out first.
    const QString copy = data + QStringLiteral("/AssessmentPlayer.zip");
    // QFile::copy() does not overwrite, so a copy left by an interrupted run would make this one
    // fail.
    QFile::remove(copy);
    if (!QFile::copy(builtIn, copy)) {
        qCWarning(lcPackages) << "assessment player: the built-in package could not be copied";
        finish(false);
        return;
    }
    // QFile::copy() carries the source's permissions over, and a bundled file may be read-only;
    // the copy has to be removable after the install.
    QFile(copy).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    unZipAssessmentPlayerWithPlayerVersion(copy, QString::number(kBuiltInVersion));
}

void AssessmentPlayerService::unZipAssessmentPlayerWithPlayerVersion(const QString &zipPath, const QString &version)
{
    Utility::updateMessagesInHSLoaderInView(loaderView(), message("ID_ASSESSMENT_PLAYER_UNZIP_MESSAGE"), QString());
    auto self = shared_from_this();
    // Unpacking runs off the calling thread. The captured self keeps the object alive until the
    // task ends, since the download that held it may already be gone.
    Queues::shared().operationsQueue().async([self, zipPath, version] {
        const QString player = DataFolders::shared().dataDownloadPath() + QStringLiteral("/Assessment");
        const Status installed = RuntimePackageInstaller(zipPath, QString()).install(player);
        // The zip goes whether or not the install succeeded. remove() also returns false for a
        // file that is already absent, so only one still present is logged.
        if (!QFile::remove(zipPath) && QFileInfo::exists(zipPath))
            qCWarning(lcPackages) << "assessment player: the package could not be removed";
        if (!installed) {
            qCWarning(lcPackages).noquote() << "assessment player: package refused:" << installed.message();
            self->finish(false);
            return;
        }
        // Recorded only now, so the version always describes the folder.
        SettingsStore &settings = SettingsStore::shared();
        // Next time decideOnReply() reads this value as the recorded version; without it the next
        // check would install again.
        settings.dicAppSettings().setValue(kVersionKey, version);
        settings.saveAppSettings();
        qCInfo(lcPackages).noquote() << "assessment player" << version << "installed";
        self->finish(true);
    });
}

void AssessmentPlayerService::downloadOperationFailed(const QString &why)
{
    qCWarning(lcPackages).noquote() << "assessment player: download failed:" << why;
    finish(false);
}

// Runs on the queue of the step that ended the check: the operations queue after an unpack
// attempt, so a completion must not assume the main queue.
void AssessmentPlayerService::finish(bool installed)
{
    if (m_finished)
        return;
    // Set before the completion runs, so a call that comes back into finish() from there does
    // nothing.
    m_finished = true;
    if (m_completion)
        m_completion(installed);
    Utility::stopHSLoaderInView(loaderView());
}
