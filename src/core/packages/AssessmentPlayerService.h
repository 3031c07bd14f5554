#pragma once

#include <QString>
#include <QUrl>
#include <QVariant>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>

class ResumableDownload;

// One check of the assessment player: asks the tenant server for the current
// player version and package, then does nothing, downloads and installs the
// server's package, or installs the built-in one ("AssessmentPlayer.zip").
// The player folder is the data folder's "Assessment"; it is replaced whole by
// RuntimePackageInstaller, and "AssessmentPlayerVersion" in the settings is
// written only after the new folder is in place. Any failure leaves player and
// version as they were and reports NO; the check never shows an alert.
//
// Versions are whole numbers: with a version recorded only a newer server
// package is taken; without one, the newer of the server's and the built-in.
// The completion runs once (YES exactly when a package was installed), then
// the loader goes down. Made with create(), started from the main queue.
class AssessmentPlayerService : public std::enable_shared_from_this<AssessmentPlayerService>
{
public:
    using Completion = std::function<void(bool installed)>;

    static constexpr qint64 kBuiltInVersion = 48414;
    static constexpr int kTimeoutMs = 30000;

    enum class Action { Nothing, DownloadServerPackage, InstallBuiltIn };

    static std::shared_ptr<AssessmentPlayerService> create();

    // The decision on the recorded version and the server's "playerVersion".
    static Action decide(const QVariant &recorded, const QVariant &server);
    // A version as a whole number: decimal digits only (a JSON number or a
    // text), at most 18 of them; none otherwise.
    static std::optional<qint64> versionNumber(const QVariant &value);
    // The status address with its query, every value percent-encoded.
    static QUrl statusAddress(const QString &serverUrl, const QString &token, const QString &deviceType);
    // The largest package downloaded (tests lower it).
    static qint64 maxPackageBytes();
    static void setMaxPackageBytes(qint64 bytes);

    void getAssessmentPlayerWithCompletionBlock(Completion completion);

    ~AssessmentPlayerService();

private:
    AssessmentPlayerService() = default;

    void requestToDownloadAssessmentPlayer(const QUrl &address);
    void decideOnReply(const QVariantMap &object);
    void downloadAssessmentPlayer(const QUrl &package, const QString &version);
    void downloadEnded(int httpStatus, const QString &failure);
    // Installs zipPath (removed afterwards) and records version, on the operations queue.
    void unZipAssessmentPlayerWithPlayerVersion(const QString &zipPath, const QString &version);
    void installBuiltIn();
    void downloadOperationFailed(const QString &why);
    void finish(bool installed);

    Completion m_completion;
    bool m_finished = false;
    QString m_zipPath;
    QString m_version;
    std::unique_ptr<ResumableDownload> m_download;
};
