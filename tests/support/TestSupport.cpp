/*
 * Gives tests file helpers, ways to wait for queued work, and the steps to a fresh application
 * state. usePrivateHome has to come first, since resetAppState empties whatever folder HOME names.
 * startAccountAgainst then chains the reset, a path configuration pointing at the demo server and
 * the application's initialisation; signedInAtDemo adds a token, a user name and module settings
 * on top. The PathConfig.xml overlay lives in a temporary folder that one file-level pointer owns
 * until it is replaced or cleared.
 */
#include "support/TestSupport.h"

#include "DemoServer.h"
#include "DemoTenant.h"
#include "DemoUsers.h"
#include "core/app/AppSetup.h"
#include "core/app/ApplicationRoot.h"
#include "core/services/PackageChecks.h"
#include "core/services/SSOLoginData.h"
#include "core/services/SavedCredentials.h"
#include "core/services/ServicesDataInfo.h"
#include "core/services/SessionDependencies.h"
#include "core/services/TenantSettingsManager.h"
#include "core/services/WebServices.h"
#include "core/state/SessionState.h"
#include "core/state/SettingsStore.h"
#include "core/util/LocalizedStrings.h"
#include "platform/Bundle.h"
#include "platform/SerialQueue.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <QThread>

namespace {
// Owns the overlay folder; dropping or replacing the pointer deletes the folder from disk.
std::unique_ptr<QTemporaryDir> overlayDir;
}

namespace TestSupport {

QByteArray readFile(const QString &path)
{
    // A file that can't be opened gives the same empty result as an empty file.
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    // Replaces existing content. A missing parent folder is not created and gives false, as does a
    // short write.
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

bool runMainUntil(const std::function<bool()> &condition, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!condition()) {
        // The condition is asked once more after the deadline, since it may have come true during
        // the last pass.
        if (deadline.hasExpired())
            return condition();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QCoreApplication::sendPostedEvents();
        // The short sleep keeps the loop from spinning while other threads work towards the
        // condition.
        QThread::msleep(2);
    }
    return true;
}

void processMainQueue()
{
    // Delivers what is pending in five passes without waiting for timers or other threads;
    // runMainUntil is the one to use for work that still has to arrive.
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
}

// Called on the main thread, this delivers no events, so a condition that depends on a main queue
// task runs into the timeout. That lets a test show that work finishes without the main queue.
bool waitHoldingMainQueue(const std::function<bool()> &condition, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!condition()) {
        if (deadline.hasExpired())
            return condition();
        QThread::msleep(5);
    }
    return true;
}

void runOnQueue(SerialQueue &queue, const std::function<void()> &task)
{
    queue.async(task);
    queue.drain();
}

QString homeDir()
{
    return qEnvironmentVariable("HOME");
}

QString dataFolder()
{
    // Follows XDG_DATA_HOME: after usePrivateHome("/tmp/h"), with the application name "dodizi"
    // and no organisation name, this is "/tmp/h/.local/share/dodizi/Downloaded_Data".
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/Downloaded_Data");
}

void resetAppState()
{
    // Every queue drained before anything is dropped: a task of the previous
    // test must not run against the next test's state or hooks.
    ApplicationRoot::resetForTesting();
    QDir home(homeDir());
    // An empty path makes QDir mean the current directory, whose content would be deleted below;
    // the check on homeDir() prevents that.
    if (!homeDir().isEmpty() && home.exists()) {
        for (const QString &entry : home.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden)) {
            QFileInfo info(home.filePath(entry));
            // A link to a folder is removed as a link; following it would delete files outside the
            // home.
            if (info.isDir() && !info.isSymLink())
                QDir(info.filePath()).removeRecursively();
            else
                QFile::remove(info.filePath());
        }
    }
    // The data folder's root usually lies inside the home just emptied, so it is made again.
    QDir().mkpath(qEnvironmentVariable("XDG_DATA_HOME"));
}

QString installPathConfig(const QString &host, const QString &appId)
{
    // The assignment deletes the folder of an earlier call, so a path returned then is no longer
    // valid.
    overlayDir = std::make_unique<QTemporaryDir>();
    QFile file(overlayDir->filePath(QStringLiteral("PathConfig.xml")));
    if (file.open(QIODevice::WriteOnly)) {
        // Both values are filled in as they are, without XML escaping, so they must not contain
        // characters such as & or <.
        file.write(QStringLiteral(R"(<?xml version="1.0" encoding="UTF-8"?>
<PathConfig>
  <AppInfo>
    <AppName>Dodizi</AppName>
    <DeviceType>desktop</DeviceType>
    <AppID>%1</AppID>
    <ConfigurationHost>%2</ConfigurationHost>
    <AllowLoopbackHttp>true</AllowLoopbackHttp>
  </AppInfo>
  <Settings>
    <LoginViewVisibilty>true</LoginViewVisibilty>
    <RegisterUserVisibilty>false</RegisterUserVisibilty>
    <ForgotPasswordVisibilty>true</ForgotPasswordVisibilty>
    <LoginWithCleverVisibility>false</LoginWithCleverVisibility>
    <LoginWithDunmereSSOVisibility>FALSE</LoginWithDunmereSSOVisibility>
    <LoginWithORTAVisibility>false</LoginWithORTAVisibility>
    <PoweredByLinkVisibility>true</PoweredByLinkVisibility>
    <ReaderAudioRecorderTeacherSubmissionVisibility>true</ReaderAudioRecorderTeacherSubmissionVisibility>
  </Settings>
</PathConfig>
)")
                       .arg(appId, host)
                       .toUtf8());
    }
    Bundle::setOverlayDirectory(overlayDir->path());
    return overlayDir->path();
}

void clearSessionSingletons()
{
    // Keep the order of the credential calls: the removals come before the flush, and the cached
    // values are forgotten last.
    resetSessionDependencies();
    resetPackageChecks();
    SSOLoginData::sharedInstance()->clearSSOCachedData();
    SavedCredentials::removePassword();
    SavedCredentials::removeToken();
    SavedCredentials::removeSsoData();
    SavedCredentials::flushPendingWrites();
    SavedCredentials::forgetCachedValues();
    ServicesDataInfo::sharedInstance()->clearTokenServiceInfo();
    WebServices::singletonInstance()->arrUserProductIDs().set({});
}

void clearBundleOverlay()
{
    // Bundle lets go of the path before the folder is deleted, so it never points at a folder that
    // is gone.
    Bundle::setOverlayDirectory({});
    overlayDir.reset();
}

void usePrivateHome(const QString &path)
{
    // Has to run before anything looks up a standard path, since a path already taken from the old
    // values would not move.
    qputenv("HOME", path.toUtf8());
    qputenv("XDG_DATA_HOME", (path + QStringLiteral("/.local/share")).toUtf8());
    qputenv("XDG_CACHE_HOME", (path + QStringLiteral("/.cache")).toUtf8());
    qputenv("XDG_CONFIG_HOME", (path + QStringLiteral("/.config")).toUtf8());
}

bool startAccountAgainst(DemoServer &server, bool withTenantConfiguration, QString *error)
{
    // The order matters: the reset clears the previous test's state, and the path configuration
    // must be in place before initializeApp runs. False comes only from initializeApp; the tenant
    // configuration's outcome is not reported.
    resetAppState();
    installPathConfig(server.hostAndPort());
    if (!AppSetup::initializeApp(error))
        return false;
    if (withTenantConfiguration)
        loadTenantConfiguration(server);
    return true;
}

void loadTenantConfiguration(DemoServer &server)
{
    WebServices::singletonInstance()->webServicesConfigurationWithData(
        QVariantMap{{QStringLiteral("object"), DemoTenant::tenantConfiguration(server).toVariantMap()}});
}

void signedInAtDemo(DemoServer &server, const QString &userName, bool myResources)
{
    SessionState::shared().setStrToken(DemoUsers::issueToken(server, userName));
    SettingsStore::shared().dicAppSettings().setValue(CustomLocalizedString("ID_USERDETAIL_USER_NAME"), userName);
    // Set on the server before moduleConfiguration is read from it below, so that the
    // configuration handed over is built after the change.
    DemoTenant::setFeatureVisibility(server, QStringLiteral("MyResourcesVisibility"), myResources);
    const QJsonObject settings{{QStringLiteral("AppSettings"),
                                QJsonObject{{QStringLiteral("APP_OBJECT"), DemoTenant::moduleConfiguration(server)}}}};
    // The settings travel as JSON text inside the map, under configDeviceJson, not as nested maps.
    TenantSettingsManager::setTenantModuleConfigurationInformation(
        {{QStringLiteral("object"),
          QVariantMap{{QStringLiteral("configDeviceJson"), QString::fromUtf8(QJsonDocument(settings).toJson())}}}});
}

} // namespace TestSupport

DemoServerScope::DemoServerScope() : m_server(std::make_unique<DemoServer>())
{
    m_server->start(0);
}

DemoServerScope::~DemoServerScope()
{
    // Stopped explicitly while the object still exists; m_server deletes it after this body.
    m_server->stop();
}
