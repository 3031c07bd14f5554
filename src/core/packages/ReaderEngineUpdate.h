#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariant>

#include <functional>
#include <optional>

class ServiceReply;

// The reader engine update from the server: one check, offer, download or
// install at a time; and the pieces that read the server's texts (the version
// sent and announced, the reply, where a package may come from).
namespace ReaderEngineUpdate {

// Asks the tenant whether a newer reader engine is offered and, once the
// user accepts, downloads and installs it. Returns at once; the completion
// runs once, with NO, on the main queue after the loader's removal was asked
// for, without waiting for the offer's answer or the download.
void check(const QString &readerName, bool existingData, std::function<void(bool)> completion);

// The installed version as the request sends it: its leading decimal number
// (single precision; none reads 0) with two decimals ("101.4" → "101.40").
QString requestVersion(const QString &installed);
// The announced version with every capital "V" removed, its leading decimal
// number with two decimals ("V102.5" → "102.50", "v102.5" → "0.00").
QString announcedVersion(const QVariant &value);

// A usable reply, read under "downloadServiceResponse": its code is 200 (a
// number or a text).
struct Reply
{
    bool downloadable = false;
    QString readerPath; // "(null)" when absent
    QString version;    // announcedVersion of "readerVersion"
    QString sha256;     // lower-case hex; empty when the reply has none
};
std::optional<Reply> readReply(const ServiceReply &reply);

// The package address parsed once (a space becomes %20, %20 stays); invalid
// unless it is https (or loopback http under the start-up switch), without
// user information, on the tenant server or a storage host.
QUrl packageAddress(const QString &readerPath);

// True from the check's start until its offer, download or install has ended.
bool isRunning();

// True while the sign-in form is on the presentation stack and nobody is
// signed in: the pupil may be typing there at any moment, so the offer waits
// (shown once a user is signed in) and the start's check puts up no loader
// over the form. Main queue.
bool signInFormInUse();

// For a root started again in the same process (tests): an offer never
// answered or a download still running is forgotten, and the next check runs.
void resetForTesting();

} // namespace ReaderEngineUpdate
