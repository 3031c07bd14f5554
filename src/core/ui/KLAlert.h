#pragma once

#include <QString>

#include <functional>

// The alerts the application puts in front of the user: window-modal sheets
// on the main window. Callers pass texts already looked up (by convention the
// title is the application name). Both operations may be called from any
// queue; they return at once and the sheet is shown on a later turn of the
// main queue. The handler runs on the main thread with 1000 for the default
// button and 1001 for the alternate button.
class KLAlert
{
public:
    static constexpr int AlertFirstButtonReturn = 1000;
    static constexpr int AlertSecondButtonReturn = 1001;
    using CompletionHandler = std::function<void(int response)>;

    // An empty alternate title gives a one-button alert. The message is shown
    // as it is: "%" in it is never read as a format directive.
    static void displayAlert(const QString &title, const QString &message, const QString &defaultButton,
                             const QString &alternateButton = QString(), CompletionHandler handler = {});
    // The standard offline alert: the application name, "no connection", OK.
    static void showNetworkErrorMessage();
};
