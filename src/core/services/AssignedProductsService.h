#pragma once

#include <QString>
#include <QVariantMap>

#include <optional>

// The request for the product ids assigned to the signed-in user:
// GET {server}/services/user/assignedproducts.json?token=<token>&userName=<user name>.
// Its reply's root "object" carries "code" and "productsIds"/"listProductId".
class AssignedProductsService
{
public:
    AssignedProductsService() = delete;

    // Blocks for the request (call it off the main queue). The parsed reply,
    // or nothing when no readable JSON dictionary came back.
    static std::optional<QVariantMap> requestAssignedProducts(const QString &token, const QString &userName);
    // The reply's root "code" as an integer (200 = success), 0 when missing.
    static int replyCode(const QVariantMap &reply);
};
