#pragma once

#include <QString>
#include <QVariantMap>

#include <optional>

// The signed-in user's secrets: the password of the last sign-in
// ("credentials"), the token and the saved single-sign-on data. They are kept
// in memory and in the desktop keyring, never in the settings file or a log.
// Keyring writes go out on a queue of their own, in order, so the main queue
// never waits on the keyring for them; the value in memory is the truth for the
// running process.
namespace SavedCredentials {

std::optional<QString> password();
void setPassword(const QString &password);
void removePassword();

std::optional<QString> token();
void setToken(const QString &token);
void removeToken();

std::optional<QVariantMap> ssoData();
void setSsoData(const QVariantMap &data);
void removeSsoData();

// Blocks until every keyring write queued so far has been done (at quit).
void flushPendingWrites();

// Forgets what is held in memory, so the next read asks the keyring again
// (as a new process would). Tests use it to play a restart.
void forgetCachedValues();

} // namespace SavedCredentials
