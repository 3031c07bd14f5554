#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

class Watchdog;

// The start-up sequence, run once on the main thread before the first scene
// makes its choice.
class AppSetup
{
public:
    // Runs the steps in their fixed order. Returns false, with a message for
    // the user in *error, when the application cannot run (no data folder);
    // every other failure is reported by its step and the next step runs.
    static bool initializeApp(QString *error = nullptr);
    // Restores the saved user name into the state object at once, and the
    // token and password once the keyring has answered (read on the
    // operations queue, handed over on the main queue).
    static void getUserInformationFromUserDefaults();

    // A later start whose running application does not answer (stopped or
    // hung): the user is told in the language stored in the application
    // folder's settings, which are read, never changed; `closed` runs when the
    // message is closed.
    static void tellAlreadyRunning(const QString &applicationFolder, std::function<void()> closed);

    // The first step loads the main storyboard; the widget layer installs how.
    static void setMainStoryboardLoader(std::function<void()> loader);

    // The integer at the start of the text (leading blanks and a sign
    // allowed), 0 when it does not begin with a number.
    static qint64 watchdogThresholdFromText(const QByteArray &text);
    // The main-thread watchdog the environment asked for, or none.
    static Watchdog *mainThreadWatchdog();
    // Stops the watchdog (at quit, and so that a test can run the sequence again).
    static void stopWatchdog();
};
