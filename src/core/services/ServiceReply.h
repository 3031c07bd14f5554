#pragma once

#include "core/services/ServiceResponseCode.h"
#include "core/services/URLSession.h"
#include "platform/Result.h"
#include "platform/URLSessionManager.h"

#include <QJsonObject>
#include <QVariantMap>

#include <optional>

// The one reader of a server reply: the envelope of a synchronous request
// ("Data", "Response", "Error"), or what an asynchronous task ends with (its
// status, its reply object, its error), read once into what it holds: the
// HTTP status, the form of the body, the root dictionary, the dictionary that
// carries the code and that code. The tenant server keeps the code as "code"
// under "object"; a caller names another root key (empty: the root itself)
// and, where a server spells it otherwise, the code's key. No service parses
// a reply body or reads a code itself.
//
// check() is the reply check of the services. The token service judges the
// same facts with rules of its own (a missing "code" passes, the validation
// ignores the HTTP status); it uses the same named codes.
class ServiceReply
{
public:
    // What the body is, as far as it could be read.
    enum class Body {
        Missing,         // no "Data"
        Empty,           // "Data" without a byte
        NotJson,         // not a JSON object or array (a bare number included)
        NotDictionary,   // a JSON array
        EmptyDictionary, // {}
        Dictionary,      // a JSON object with at least one entry
    };

    static ServiceReply read(const ServiceResponseInformation &info, const QString &rootKey = QStringLiteral("object"),
                             const QString &codeKey = QStringLiteral("code"));
    // An asynchronous task's reply: no body without a reply object (an empty
    // reply, or one the session could not read), an array is no dictionary.
    static ServiceReply read(const URLSessionTaskResult &result, const QString &rootKey,
                             const QString &codeKey = QStringLiteral("code"));
    // An asynchronous task's body as it came, whatever its status and content
    // type (for a server that answers with JSON under any status).
    static ServiceReply readBody(const URLSessionTaskResult &result, const QString &rootKey);

    // The reply check. The reply when it holds HTTP 200, no error and a
    // dictionary whose code holder (under rootKey) is a dictionary with a code
    // (whatever its value: 200 or the server's error). Otherwise the failure,
    // first rule first: 105 without a response; the status when it is not 200;
    // 104 without a body or with an error; 107 for a body that is not JSON;
    // 103 for JSON that is not such a dictionary.
    static Result<ServiceReply> check(const ServiceResponseInformation &info,
                                      const QString &rootKey = QStringLiteral("object"),
                                      const QString &codeKey = QStringLiteral("code"));
    static Result<ServiceReply> check(const URLSessionTaskResult &result, const QString &rootKey,
                                      const QString &codeKey = QStringLiteral("code"));
    // The check of a reply judged by its body alone (the HTTP status is not
    // looked at): 104 without a body or with an error, 107 for a body that is
    // not JSON, 103 without a code under rootKey.
    static Result<ServiceReply> checkBody(const ServiceResponseInformation &info, const QString &rootKey);
    // The check as one code: the reply's "code", or the failure's code.
    static int checkCode(const ServiceResponseInformation &info);

    bool hasResponse() const { return m_status.has_value(); }
    // The HTTP status, 0 without a response.
    int status() const { return m_status.value_or(0); }
    // 105 without a response, the status when it is not 200, else nothing.
    std::optional<int> statusFailure() const;
    bool hasError() const { return m_hasError; }

    Body body() const { return m_body; }
    // "Data" is present and holds at least one byte.
    bool hasBody() const { return m_body != Body::Missing && m_body != Body::Empty; }
    // The body is a JSON object or array.
    bool isJson() const { return hasBody() && m_body != Body::NotJson; }

    // The body when it is a dictionary; empty otherwise.
    const QJsonObject &root() const { return m_root; }
    QVariantMap rootMap() const { return m_root.toVariantMap(); }
    // The code's holder (the root's "object" unless the caller named another
    // root key) when it is a dictionary; empty otherwise.
    const QJsonObject &object() const { return m_object; }
    // The holder is a dictionary whose code is a number or a text.
    bool hasCode() const { return m_hasCode; }
    // The code read as an integer: a number's whole part, or the integer at
    // the start of a text ("200abc" gives 200; 0 when the text starts with no
    // number). 0 without a code.
    int code() const { return m_code; }
    // "code" under another root key (services that answer under a key of
    // their own), read by the same rule; nothing when it is neither a number
    // nor a text.
    std::optional<int> codeUnder(const QString &rootKey) const;

private:
    ServiceReply() = default;
    void readDictionary(QJsonObject root, const QString &rootKey, const QString &codeKey);
    void readData(const QByteArray &data, const QString &rootKey, const QString &codeKey);
    static Result<ServiceReply> checked(ServiceReply reply);

    std::optional<int> m_status;
    bool m_hasError = false;
    Body m_body = Body::Missing;
    QJsonObject m_root;
    QJsonObject m_object;
    bool m_hasCode = false;
    int m_code = ServiceResponseCodeNone;
};
