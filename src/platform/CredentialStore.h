#pragma once

#include "platform/Result.h"

#include <QString>

#include <chrono>
#include <functional>
#include <optional>

// Saved secrets (password, token, single-sign-on code) in the desktop keyring
// through Secret Service. Where no keyring answers, secrets are kept in memory
// for this session only (logged once).
//
// Every keyring call runs on one thread of ours (the keyring thread), one at a
// time and in the order asked for, whichever thread asks: a read sees every
// write and removal asked for before it. The blocking calls wait for their
// turn, so they belong on a background queue; the queued ones return at once.
//
// The keyring library needs the Qt application object: shutdown() must run
// while it still exists (at quit), or writes still queued then are lost or
// hang the process.
namespace CredentialStore {

// Where a stored secret went: the keyring, or memory for this session only.
enum class Location { Keyring, Memory };

// Stores the secret and waits for the keyring's answer. Fails only when the
// secret could not be kept at all (no key).
[[nodiscard]] Result<Location> store(const QString &key, const QString &secret);
std::optional<QString> read(const QString &key);
void remove(const QString &key);

// Queued versions: they return at once. stored, when given, is told where the
// secret went; it runs on the keyring thread (after shutdown, on the caller's).
using StoreCompletion = std::function<void(const Result<Location> &)>;
void storeLater(const QString &key, const QString &secret, StoreCompletion stored = {});
void removeLater(const QString &key);
// Blocks until everything asked for before the call has been done.
void waitForPending();

// At quit, while the Qt application object still exists: waits at most
// maxWait for the queued calls to be done, then stops the keyring thread for
// good (the keyring library stays bound to it). Secrets that did not reach the
// keyring by then stay in memory for the rest of the process and are logged by
// key (never written anywhere else); later calls use memory only. True when
// everything queued was done in time.
bool shutdown(std::chrono::milliseconds maxWait);

// Service name under which entries are kept (tests use their own).
void setServiceName(const QString &name);
// True once the keyring failed or was shut down, and secrets live in memory only.
bool isMemoryOnly();

// Tests: every keyring call waits this long before it reaches the keyring (a
// slow keyring). A change also applies to calls already waiting.
void setBackendDelayForTesting(std::chrono::milliseconds delay);

} // namespace CredentialStore
