#pragma once

#include "platform/Result.h"

#include <QList>
#include <QString>
#include <QUrl>
#include <QVariant>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>

// One release check of the Corvel player modules: fetches the release list
// ("<corvelDomain>/api/Releases/current"), finds the modules whose installed
// "version.json" differs, downloads all of them one after the other into
// "Corvel_Temp" of the data folder, checks each whole (names, caps, a valid
// "version" in its "version.json"), and only when every one passed swaps each
// into "<Corvel folder>/<structure>" through RuntimePackageInstaller. A module
// entry with an unsafe field, a failed or refused module: nothing of this
// check is installed. The completion runs once: NO when the list was not
// obtained, YES when the module step ran to its end.
class CorvelPlayerService : public std::enable_shared_from_this<CorvelPlayerService>
{
public:
    using Completion = std::function<void(bool listObtained)>;

    static constexpr int kTimeoutMs = 30000;
    static constexpr qint64 kMaxModuleBytes = qint64(256) * 1024 * 1024;

    // One element of the release list, its fields checked.
    struct ModuleEntry
    {
        QString name;      // one safe path component
        QString path;      // appended to the domain
        QString structure; // safe relative components
        QString version;   // compared as text
        QUrl address;      // domain + path, on the domain's scheme, host and port
    };

    static std::shared_ptr<CorvelPlayerService> create();

    // The entry's fields when they are safe: four texts ("version" may be a
    // number, taken as its text), a name and structure as above, and a path
    // that keeps the domain's scheme, host and port. The reason otherwise.
    static Result<ModuleEntry> moduleEntry(const QVariant &element, const QUrl &domain);
    // The "version" text of a "version.json" file; none when the file is
    // missing, not a JSON object or its "version" is no valid text.
    static std::optional<QString> versionInFile(const QString &versionJsonPath);

    void getCorvelPlayerWithCompletionBlock(Completion completion);

    // The per-module operations, on the operations queue.
    // True unless the installed module's "version.json" holds the entry's version text.
    bool packageDownloadRequired(const ModuleEntry &entry) const;
    // Empties the temporary folder (links removed, never followed); false when an entry stayed.
    bool cleanTempFolderData() const;
    // Downloads the module to the temporary folder and checks it whole; a failure sets the error flag.
    void downloadCorvelPlayer(const ModuleEntry &entry, int index);
    // Swaps the checked module in; a failure is logged.
    void moveContentsToCorvelFolder(const ModuleEntry &entry, int index);
    bool errorInCorvelDownloadProcess() const { return m_error; }
    // "Corvel_Temp" of the data folder, empty when it could not be made.
    QString strCorvelTempDownloadPath() const { return m_tempFolder; }

private:
    CorvelPlayerService();

    void requestToDownloadCorvelPlayer(const QUrl &address);
    void moduleStep(const QVariantMap &reply);
    QString zipPathOf(int index) const;
    void finish(bool listObtained);

    QUrl m_domain;
    QString m_tempFolder;
    bool m_error = false;
    bool m_finished = false;
    Completion m_completion;
};
