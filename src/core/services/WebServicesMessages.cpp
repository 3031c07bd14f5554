// The alerts that turn a service's failure code into words for the user.
#include "core/services/WebServices.h"

#include "core/services/SessionShelf.h"
#include "core/services/UtilityNetwork.h"
#include "core/state/Language.h"
#include "core/state/SessionState.h"
#include "core/ui/KLAlert.h"
#include "core/ui/UiServices.h"
#include "core/ui/UtilityLoaders.h"
#include "core/util/ValueText.h"
#include "platform/MainQueue.h"

namespace {

// Codes with a message of their own; every other code is shown by number.
struct CodeMessage
{
    qint64 code;
    const char *key;
};
constexpr CodeMessage kCodeMessages[] = {
    {117, "ID_PUBLISHER_TYP_USER_MSG"}, {304, "ID_ERROR_CODE_304"},   {403, "ID_ERROR_CODE_403"},
    {405, "ID_ERROR_CODE_405"},         {3001, "ID_ERROR_CODE_3001"}, {3003, "ID_ERROR_CODE_3003"},
    {3004, "ID_ERROR_CODE_3004"},       {3005, "ID_ERROR_CODE_3005"}, {3503, "ID_ERROR_CODE_3503"},
    {3505, "ID_ERROR_CODE_3505"},       {3507, "ID_ERROR_CODE_3507"}, {10000, "ID_ERROR_CODE_10000"},
};

QString codeText(qint64 code)
{
    return QStringLiteral("COD %1: ").arg(code);
}

QString noInformationMessage(qint64 code)
{
    return codeText(code) + CustomLocalizedString("ID_NO_INFO_RECEIVE_FROM_SERVER_MSG");
}

// The common form: the application's name as title, the message, one OK button.
void showAlert(const QString &message)
{
    KLAlert::displayAlert(SessionState::shared().strAppName(), message,
                          CustomLocalizedString("ID_ALERT_BUTTON_TITLE_OK"));
}

QObject *mainContentView()
{
    ScreenPlatform *screens = UiServices::screens();
    return screens ? screens->mainContentView() : nullptr;
}

} // namespace

void WebServices::displayMessageForErrorCode(qint64 code, QObject *)
{
    MainQueue::async([this, code] {
        if (!Utility::checkInternetConnectivity()) {
            KLAlert::showNetworkErrorMessage();
        } else {
            QString message = noInformationMessage(code);
            for (const CodeMessage &entry : kCodeMessages) {
                if (entry.code != code)
                    continue;
                message = CustomLocalizedString(entry.key);
                // The one format of this table: the application's name, then the server.
                if (code == 403)
                    message = message.arg(SessionState::shared().strAppName(), m_strServerURL.get());
                break;
            }
            showAlert(message);
        }
        // A loader left by the failed operation must not stay on the screen.
        Utility::stopHSLoaderInView(mainContentView());
    });
}

void WebServices::displayMessageForErrorCode(qint64 code, const QString &productId, QObject *)
{
    // A product without a title on the shelf is named by its id.
    const QString title = sessionShelf().productTitle(productId);
    const QString name = title.isEmpty() ? productId : title;
    const QString message =
        code == 204 ? CustomLocalizedString("ID_PRODUCT_DOWNLOAD_ERROR_204").arg(name)
                    : CustomLocalizedString("ID_PRODUCT_DOWNLOAD_ERROR_UNKNOWN").arg(QString::number(code), name);
    MainQueue::async([message] { showAlert(message); });
}

void WebServices::displayServicesMessageWithErrorCode(qint64 code)
{
    MainQueue::async([code] { showAlert(noInformationMessage(code)); });
}

void WebServices::displayMessage(const QString &message, qint64 code)
{
    MainQueue::async([message, code] { showAlert(codeText(code) + message); });
}

void WebServices::displayServicesErrorMessage()
{
    MainQueue::async([] { showAlert(CustomLocalizedString("ID_SERVICE_ERROR")); });
}
