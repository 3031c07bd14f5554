#pragma once

#include <QString>
#include <QVariantMap>

#include <optional>

// The decisions of the external-tool workflow, apart from its requests.
namespace ExternalToolLaunch {

enum class Next {
    ServicesError, // the services error alert; the tool is not opened
    OpenTool,      // on to the token check and the launch page
    ShowDialog,    // the credentials dialog; the tool is not opened
};

// What the stored credentials ("username", "toolType", …; none when the
// request failed) lead to: from the tile (validated false) or in the check
// of a validated launch whose tool has no valid credentials stored.
// "PSS" and "PSSX" in any case; a user name is valid when it is not empty,
// "null" or "(null)".
Next afterCredentials(const std::optional<QVariantMap> &data, bool validated);

enum class TokenOutcome {
    OpenPage,     // the server's launch page in the browser
    OfflineAlert, // 111
    LogOnly,      // 115: nothing shown
    CodeAlert,    // "COD <code> : " and the no-information text
};
TokenOutcome afterToken(bool success, int code);

// "<server>/product/launchProduct.htm?token=<token>&productid=<id>", each
// value percent-encoded as one query value ("+" as %2B).
QString launchPageAddress(const QString &serverUrl, const QString &token, const QString &productId);

} // namespace ExternalToolLaunch
