#pragma once

#include <functional>

// The reader engine in the data folder: installed when the recorded version
// is older than the built-in one or the engine folder is missing (a package
// waiting in the data folder first, a downloaded update, else the built-in
// one), then the update check. Every call runs on the operations queue,
// which keeps two installs apart and their database reads off the screen.
class ReaderEngineInstall
{
public:
    // Operations queue. The completion runs there with the install's outcome
    // (true also when nothing had to be installed). An install shows its
    // loader, but puts none up over a sign-in form in use.
    static void install(const std::function<void(bool)> &completion);
    // Operations queue. Installs first, then asks the update service; with
    // existingData false the tenant configuration is fetched before, under
    // the loader (none over a sign-in form in use), and the screen on top is
    // refreshed after.
    static void startUpdateCheck(bool existingData);
    // Records the installed engine's version, in the settings and the
    // engine's row of the product database; the row is what the next install
    // test reads.
    static void recordInstalledVersion(const std::function<void(bool)> &completion);
};
