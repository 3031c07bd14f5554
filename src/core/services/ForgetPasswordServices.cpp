/*
 * Sends a password recovery request and turns the reply into a single alert. The choice of message
 * is kept apart from the sending: getPasswordForUsername does the exchange and shows the text,
 * while the two key methods only map a reply to a message key and can be used without a network.
 */
#include "core/services/ForgetPasswordServices.h"

#include "core/services/ConfigurationRequest.h"
#include "core/services/ServiceReply.h"
#include "core/services/WebServices.h"
#include "core/state/SessionState.h"
#include "core/ui/KLAlert.h"
#include "core/util/LocalizedStrings.h"

namespace {
const QString kRootKey = QStringLiteral("userAccSrvRes");
const char kNoInformation[] = "ID_NO_INFO_RECEIVE_FROM_SERVER_MSG";
} // namespace

QString ForgetPasswordServices::messageKeyForReply(const QByteArray &body)
{
    // The body is wrapped in an envelope without status or error, so bare text goes through the
    // same reading as a real exchange.
    return messageKeyFor(ServiceReply::read(ServiceResponseInformation{body, std::nullopt, std::nullopt}, kRootKey));
}

QString ForgetPasswordServices::messageKeyFor(const ServiceReply &reply)
{
    // An empty JSON object is a body kind of its own, so it ends here too.
    if (reply.hasError() || reply.body() != ServiceReply::Body::Dictionary)
        return QString::fromLatin1(kNoInformation);
    // A missing or unreadable code counts as 0.
    const int code = reply.hasCode() ? reply.code() : 0;
    if (code == 200) {
        // Only the presence of the member counts; its value is not looked at.
        return reply.object().contains(QStringLiteral("userSessionData"))
                   ? QStringLiteral("ID_ASK_TEACHER_FOR_PASSWORD")
                   : QStringLiteral("ID_EMAIL_SENT_FOR_PASSWORD");
    }
    if (code == 705 || code == 2020)
        return QStringLiteral("ID_INCORRECT_USER");
    return QString::fromLatin1(kNoInformation);
}

void ForgetPasswordServices::getPasswordForUsername(const QString &userName)
{
    WebServices *services = WebServices::singletonInstance();
    // Each value is one query value: "&" or "=" in a typed name never split the query.
    const HttpRequest request = ConfigurationRequest::get(
        services->strForgotPasswordService().get(),
        {{QStringLiteral("username"), userName}, {QStringLiteral("tenant"), services->strTenantID().get()}});
    const ServiceResponseInformation info = ConfigurationRequest::send(request);
    // The HTTP status is not looked at: a body with any status is read.
    const QString key = messageKeyFor(ServiceReply::read(info, kRootKey));
    // A request that was refused before sending arrives as an envelope with just an error, so the
    // user still gets an alert, with the no-information text.
    KLAlert::displayAlert(SessionState::shared().strAppName(), CustomLocalizedString(key),
                          CustomLocalizedString("ID_ALERT_BUTTON_TITLE_OK"));
}
