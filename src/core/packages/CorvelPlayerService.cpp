/*
 * Brings the Corvel modules to the versions listed by the release address on the configured
 * domain. The list arrives by callback, then moduleStep() does the rest on the operations queue:
 * it picks the modules whose version differs, downloads each and test-unpacks it in the temporary
 * folder, and only then installs them. m_error stops the run before the install phase, so a bad
 * entry or download leaves the installed modules alone. Both phases find a module's zip by its
 * index in the list of needed modules.
 */
#include "core/packages/CorvelPlayerService.h"

#include "core/packages/PackageRules.h"
#include "core/packages/PackagesLog.h"
#include "core/services/UtilityNetwork.h"
#include "core/services/WebServices.h"
#include "core/state/DataFolders.h"
#include "core/state/Queues.h"
#include "core/ui/UiServices.h"
#include "core/ui/UtilityLoaders.h"
#include "core/util/LocalizedStrings.h"
#include "core/util/RuntimePackageInstaller.h"
#include "core/util/Validity.h"
#include "core/util/ValueText.h"
#include "platform/FileRemoval.h"
#include "platform/HttpClient.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

namespace {

const QString kVersionFile = QStringLiteral("version.json");

QObject *loaderView()
{
    ScreenPlatform *screens = UiServices::screens();
    return screens ? screens->mainContentView() : nullptr;
}

// The rule every module passes before it is swapped in: a plain "version.json"
// with a valid "version".
Status checkModuleContent(const QString &unpacked)
{
    if (!CorvelPlayerService::versionInFile(unpacked + QLatin1Char('/') + kVersionFile))
        return Status::failure(ZipExtractor::Refused, QStringLiteral("Module refused: no valid \"version\""));
    return Status::success();
}

// Used twice for each module, first into the temporary folder as a trial and then into the real
// one, so both runs apply the same rules.
Status installModule(const QString &zipPath, const QString &destination)
{
    RuntimePackageInstaller installer(zipPath, QString());
    installer.setRequiredFiles({kVersionFile});
    installer.setContentCheck(checkModuleContent);
    return installer.install(destination);
}

// Values of other types become the empty text instead of being converted, so a number given as a
// name does not turn into one.
QString textOf(const QVariant &value)
{
    return value.typeId() == QMetaType::QString ? value.toString() : QString();
}

} // namespace

std::shared_ptr<CorvelPlayerService> CorvelPlayerService::create()
{
    // Held by a shared_ptr from the start because the request step calls shared_from_this().
    return std::shared_ptr<CorvelPlayerService>(new CorvelPlayerService);
}

// On failure m_tempFolder stays empty, and that is the signal:
// getCorvelPlayerWithCompletionBlock() then ends the check before any request.
CorvelPlayerService::CorvelPlayerService()
{
    const QString data = DataFolders::shared().dataDownloadPath();
    if (data.isEmpty())
        return;
    const QString temp = data + QStringLiteral("/Corvel_Temp");
    // Never a link: everything in it gets deleted.
    if (QFileInfo(temp).isSymLink() || !QDir().mkpath(temp) || !QFileInfo(temp).isDir()) {
        qCWarning(lcPackages) << "Corvel player: no temporary folder";
        return;
    }
    m_tempFolder = temp;
}

// Turns one element of the release list into a checked entry, or says why not. A single failure
// makes moduleStep() drop the whole release, so names and paths are proven here before any is used
// on disk or in a request.
Result<CorvelPlayerService::ModuleEntry> CorvelPlayerService::moduleEntry(const QVariant &element, const QUrl &domain)
{
    using R = Result<ModuleEntry>;
    if (element.typeId() != QMetaType::QVariantMap)
        return R::failure(QStringLiteral("a module that is not an object"));
    const QVariantMap fields = element.toMap();
    ModuleEntry entry;
    entry.name = textOf(fields.value(QStringLiteral("name")));
    entry.path = textOf(fields.value(QStringLiteral("path")));
    entry.structure = textOf(fields.value(QStringLiteral("structure")));
    const QVariant version = fields.value(QStringLiteral("version"));
    // The version may be a JSON number, held as a double or an integer depending on the parser; it
    // is compared later as text.
    const bool number = version.typeId() == QMetaType::Double || version.typeId() == QMetaType::LongLong ||
                        version.typeId() == QMetaType::Int;
    entry.version = number ? ValueText::textForm(version) : textOf(version);
    if (version.typeId() != QMetaType::QString && !number)
        return R::failure(QStringLiteral("a module without a version text"));
    if (!PackageRules::isSafeComponent(entry.name))
        return R::failure(QStringLiteral("a module name that is not one path component"));
    if (!PackageRules::isSafeRelativePath(entry.structure))
        return R::failure(QStringLiteral("a module structure that leaves its folder"));
    if (entry.path.isEmpty())
        return R::failure(QStringLiteral("a module without a path"));
    // The path is appended unchanged; what it makes must stay on the domain.
    entry.address = QUrl(domain.toString() + entry.path, QUrl::StrictMode);
    if (!entry.address.isValid() || entry.address.scheme() != domain.scheme() ||
        entry.address.host().compare(domain.host(), Qt::CaseInsensitive) != 0 ||
        entry.address.port(-1) != domain.port(-1) || !entry.address.userInfo().isEmpty())
        return R::failure(QStringLiteral("a module path off the Corvel host"));
    return R::success(entry);
}

std::optional<QString> CorvelPlayerService::versionInFile(const QString &versionJsonPath)
{
    QFile file(versionJsonPath);
    // A link is not followed, so the version read belongs to a file that really lies in the
    // module's folder.
    if (QFileInfo(versionJsonPath).isSymLink() || !file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // Reads at most 65536 bytes; a longer document is cut, no longer parses and so counts as
    // having no version.
    const QByteArray data = file.read(64 * 1024);
    const QJsonDocument document = QJsonDocument::fromJson(data);
    const QJsonValue version = document.object().value(QStringLiteral("version"));
    // The version must be a JSON string here, although the release list may also give a number.
    if (!document.isObject() || !version.isString() || !Validity::isStringValid(version.toString()))
        return std::nullopt;
    return version.toString();
}

void CorvelPlayerService::getCorvelPlayerWithCompletionBlock(Completion completion)
{
    m_completion = std::move(completion);
    const QString domain = WebServices::singletonInstance()->strCorvelDomain().get();
    // Kept as a member because moduleStep() later measures every module address against it.
    m_domain = QUrl(domain, QUrl::StrictMode);
    // The temporary folder is tested before the network is used, as no module could be unpacked
    // without it.
    if (domain.isEmpty() || m_tempFolder.isEmpty() || !PackageRules::isFetchableScheme(m_domain) ||
        !m_domain.userInfo().isEmpty()) {
        qCInfo(lcPackages) << "Corvel player: no domain or no temporary folder, no check";
        finish(false);
        return;
    }
    requestToDownloadCorvelPlayer(QUrl(domain + QStringLiteral("/api/Releases/current"), QUrl::StrictMode));
}

void CorvelPlayerService::requestToDownloadCorvelPlayer(const QUrl &address)
{
    if (!Utility::checkInternetConnectivity()) {
        finish(false);
        return;
    }
    HttpRequest request;
    request.url = address;
    request.timeoutMs = kTimeoutMs;
    request.maxBodyBytes = 4 * 1024 * 1024;
    auto self = shared_from_this();
    WebServices::singletonInstance()->URLSessionManager()->dataTask(
        request, [self](const URLSessionTaskResult &result) {
            // Unlike the case below, a failed request goes through finish(false), which also takes
            // the loader down.
            if (result.error || result.statusCode != 200) {
                qCInfo(lcPackages) << "Corvel player: release request failed, status" << result.statusCode;
                self->finish(false);
                return;
            }
            if (result.responseObject.typeId() != QMetaType::QVariantMap) {
                // The loader stays for the caller's next step.
                if (!self->m_finished && self->m_completion) {
                    // Does by hand what finish(false) does, except for stopping the loader, and
                    // sets the flag so a later finish() stays silent.
                    self->m_finished = true;
                    self->m_completion(false);
                }
                return;
            }
            const QVariantMap reply = result.responseObject.toMap();
            // The module downloads wait for their answers, so they are moved off the queue that
            // delivers completions.
            Queues::shared().operationsQueue().async([self, reply] { self->moduleStep(reply); });
        });
}

// Runs in three passes: check the whole list, fetch and try every needed module, then install. A
// reply without a "module" list needs nothing and still ends with true.
void CorvelPlayerService::moduleStep(const QVariantMap &reply)
{
    QList<ModuleEntry> needed;
    for (const QVariant &element : reply.value(QStringLiteral("module")).toList()) {
        const Result<ModuleEntry> entry = moduleEntry(element, m_domain);
        if (!entry) {
            qCWarning(lcPackages).noquote() << "Corvel player: release refused:" << entry.message();
            // One bad entry rejects the release, including the good entries before it; nothing has
            // been downloaded yet.
            m_error = true;
            break;
        }
        if (packageDownloadRequired(*entry))
            needed.append(*entry);
    }
    // Leftovers of an earlier run must go first, or they could mix with the new zips and trial
    // folders. If they cannot be removed, nothing is fetched.
    if (!m_error && cleanTempFolderData()) {
        Utility::updateMessagesInHSLoaderInView(loaderView(), CustomLocalizedString("ID_CORVEL_DOWNLOAD_MESSAGE"),
                                                QString());
        for (int i = 0; i < needed.size() && !m_error; ++i)
            downloadCorvelPlayer(needed.at(i), i);
        // Every module arrived and passed: only now does any of them go in.
        if (!m_error) {
            // The index has to match the download loop, since it names the zip. A module that
            // fails here is logged and the next one is still tried.
            for (int i = 0; i < needed.size(); ++i)
                moveContentsToCorvelFolder(needed.at(i), i);
        }
    }
    cleanTempFolderData();
    // True means that the release list was read, not that modules were installed; it is also
    // passed after a failed download.
    finish(true);
}

bool CorvelPlayerService::packageDownloadRequired(const ModuleEntry &entry) const
{
    const QString corvel = DataFolders::shared().corvelDownloadPath();
    // Answers true when the installed version cannot be looked up; moveContentsToCorvelFolder()
    // repeats the test and declines to write there.
    if (corvel.isEmpty() || !PackageRules::hasNoLinkOnPath(corvel, entry.structure))
        return true;
    const QString file = corvel + QLatin1Char('/') + entry.structure + QLatin1Char('/') + kVersionFile;
    // No installed file compares as the empty text; a file without a valid version always fetches.
    if (!QFileInfo::exists(file) && !QFileInfo(file).isSymLink())
        return !entry.version.isEmpty();
    // A broken link also gets here, since exists() follows links and reports it missing;
    // versionInFile() refuses links, so the module is fetched.
    const std::optional<QString> installed = versionInFile(file);
    // Versions are compared for equality, not order: with "2.1" installed, a listed "2.0" is
    // fetched as well, so a release can step back.
    return !installed || *installed != entry.version;
}

// Empties the folder but keeps it, and stops at the first entry that will not go. Called before
// the downloads, where failure blocks them, and after the run, where the result is ignored.
bool CorvelPlayerService::cleanTempFolderData() const
{
    if (m_tempFolder.isEmpty())
        return false;
    // Hidden entries are named explicitly, and System also brings in links whose target is gone;
    // without these flags such leftovers would stay unnoticed.
    const QStringList names =
        QDir(m_tempFolder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString &name : names) {
        if (const Status removed = FileRemoval::removeEntryInside(m_tempFolder, name); !removed) {
            qCWarning(lcPackages).noquote() << "Corvel player: temporary folder not emptied:" << removed.message();
            return false;
        }
    }
    return true;
}

// Numbered rather than named after the module, so two modules of the same name keep separate zips:
// index 0 gives "module-0.zip".
QString CorvelPlayerService::zipPathOf(int index) const
{
    return m_tempFolder + QStringLiteral("/module-%1.zip").arg(index);
}

// Reports failure through m_error instead of a return value; moduleStep() tests it before the next
// module and before the install phase.
void CorvelPlayerService::downloadCorvelPlayer(const ModuleEntry &entry, int index)
{
    HttpRequest request;
    request.url = entry.address;
    request.timeoutMs = kTimeoutMs;
    // The module is held in memory as one body before it is written, so this limit bounds memory
    // as well as disk use.
    request.maxBodyBytes = kMaxModuleBytes;
    if (entry.address.scheme() == QLatin1String("https"))
        request.tlsHosts = QStringList{entry.address.host()};
    const HttpResponse response = HttpClient::send(request);
    if (!response.delivered || response.statusCode != 200) {
        qCWarning(lcPackages).noquote() << "Corvel player: module" << entry.name << "not fetched, status"
                                        << response.statusCode << response.error;
        m_error = true;
        return;
    }
    // QSaveFile puts the zip under its final name only on commit(); an early return drops what was
    // written, so no half-written zip is left there.
    QSaveFile zip(zipPathOf(index));
    if (response.body.isEmpty() || !zip.open(QIODevice::WriteOnly) ||
        zip.write(response.body) != response.body.size() || !zip.commit()) {
        qCWarning(lcPackages).noquote() << "Corvel player: module" << entry.name << "not written";
        m_error = true;
        return;
    }
    // Checked whole by unpacking it once into the temporary folder.
    const QString checked = m_tempFolder + QLatin1Char('/') + entry.structure;
    // For the structure "a/b" only "a" is made here; "b" is left to the installer.
    const QString parent = QFileInfo(checked).path();
    if (!PackageRules::hasNoLinkOnPath(m_tempFolder, entry.structure) || !QDir().mkpath(parent)) {
        m_error = true;
        return;
    }
    // The unpacked result serves as proof only. The zip stays in place because the real install
    // unpacks it again.
    if (const Status status = installModule(zipPathOf(index), checked); !status) {
        qCWarning(lcPackages).noquote() << "Corvel player: module" << entry.name << "refused:" << status.message();
        m_error = true;
    }
}

// Installs from the downloaded zip, not from the trial folder. Failures are logged without setting
// m_error, so they do not hold back the other modules.
void CorvelPlayerService::moveContentsToCorvelFolder(const ModuleEntry &entry, int index)
{
    const QString corvel = DataFolders::shared().corvelDownloadPath();
    if (corvel.isEmpty() || !PackageRules::hasNoLinkOnPath(corvel, entry.structure)) {
        qCWarning(lcPackages).noquote() << "Corvel player: module" << entry.name << "not installed: no safe folder";
        return;
    }
    const QString target = corvel + QLatin1Char('/') + entry.structure;
    // A new structure may lie several folders deep, so the parents are created before the
    // installer runs.
    if (!QDir().mkpath(QFileInfo(target).path())) {
        qCWarning(lcPackages).noquote() << "Corvel player: module" << entry.name << "not installed: no folder";
        return;
    }
    if (const Status status = installModule(zipPathOf(index), target); !status)
        qCWarning(lcPackages).noquote() << "Corvel player: module" << entry.name
                                        << "not installed:" << status.message();
    else
        qCInfo(lcPackages).noquote() << "Corvel player: module" << entry.name << entry.version << "installed";
}

// After true the loader stays up and taking it down is left to the caller; after false it is
// stopped here. Once a release list was read, this runs on the operations queue, and so does the
// completion.
void CorvelPlayerService::finish(bool listObtained)
{
    if (m_finished)
        return;
    m_finished = true;
    if (m_completion)
        m_completion(listObtained);
    if (!listObtained)
        Utility::stopHSLoaderInView(loaderView());
}
