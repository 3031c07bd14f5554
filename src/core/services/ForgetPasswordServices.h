#pragma once

#include <QString>

class ServiceReply;

// The forgotten-password request: asks the tenant server to start the
// password recovery for a user name or e-mail address and tells the user the
// outcome in one alert (a mail was sent, the teacher has to help, no such
// user, or no usable answer).
class ForgetPasswordServices
{
public:
    // Sends the request and waits for it (so never on the main queue); the
    // alert is queued to the main queue before it returns.
    static void getPasswordForUsername(const QString &userName);
    // The message key for a reply body; the no-information key when the body
    // is empty, not JSON or not an object.
    static QString messageKeyForReply(const QByteArray &body);
    // The same for a reply read whole: also the no-information key for a
    // transfer error.
    static QString messageKeyFor(const ServiceReply &reply);
};
