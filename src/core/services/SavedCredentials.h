#pragma once

#include <QString>
#include <QVariantMap>

#include <functional>
#include <optional>

// The signed-in user's secrets: the password of the last sign-in
// ("credentials"), the token and the saved single-sign-on data. They are kept
// in memory and in the desktop keyring, never in the settings file or a log.
// Keyring writes are queued (CredentialStore), in order, so no caller waits on
// the keyring for them; the value in memory is the truth for the running
// process. A read not yet answered from memory waits for the keyring: keep
// first reads off the main thread.
//
// A settings file of an earlier version may hold the password or the token in
// the clear. The first read moves it into the keyring; it leaves the file only
// once the keyring has confirmed it holds it, so a crash in between loses
// nothing, and with no keyring it stays where it was.
namespace SavedCredentials {

std::optional<QString> password();
void setPassword(const QString &password);
void removePassword();

std::optional<QString> token();
void setToken(const QString &token);
void removeToken();

std::optional<QVariantMap> ssoData();
// stored, when given, is told (on the keyring thread) whether the data reached
// the keyring or are held in memory only.
void setSsoData(const QVariantMap &data, std::function<void(bool inKeyring)> stored = {});
void removeSsoData();

// Blocks until every keyring write queued so far has been done (tests; the
// quit path uses CredentialStore::shutdown, which bounds the wait).
void flushPendingWrites();

// Forgets what is held in memory, so the next read asks the keyring again
// (as a new process would). Tests use it to play a restart.
void forgetCachedValues();

} // namespace SavedCredentials
