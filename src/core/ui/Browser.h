#pragma once

#include <QUrl>

// Opens addresses in the user's default applications, through the browser
// opener the widget layer installs (UiServices::browser). Only web links
// (http, https) and mail links (mailto) are handed on; anything else, local
// files included, is refused with a log line, so a server-given address can
// never open a file on this machine.
namespace Browser {

bool isAllowed(const QUrl &url);
// True when the address was handed to the desktop.
bool openUrl(const QUrl &url);

} // namespace Browser
