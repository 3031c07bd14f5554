#pragma once

#include <QString>

#include <optional>

// Saved secrets (password, token, single-sign-on code) in the desktop keyring
// through Secret Service. Where no keyring answers, secrets are kept in memory
// for this session only (logged once). Calls block until the keyring answers,
// so they belong on a background queue where possible; they are safe anywhere.
namespace CredentialStore {

[[nodiscard]] bool store(const QString &key, const QString &secret);
std::optional<QString> read(const QString &key);
void remove(const QString &key);

// Service name under which entries are kept (tests use their own).
void setServiceName(const QString &name);
// True once the keyring failed and secrets live in memory only.
bool isMemoryOnly();

} // namespace CredentialStore
