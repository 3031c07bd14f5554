#pragma once

#include "core/services/ServiceReply.h"

#include <QString>

// The request for the product ids assigned to the signed-in user:
// GET {server}/services/user/assignedproducts.json?token=<token>&userName=<user name>.
// Its reply's root "object" carries "code" and "productsIds"/"listProductId".
class AssignedProductsService
{
public:
    AssignedProductsService() = delete;

    // Blocks for the request (call it off the main queue). The reply as the
    // reply check gives it: the reply with its "code" (200 = success, else the
    // server's refusal), or the failure code of an envelope without a reply.
    static Result<ServiceReply> requestAssignedProducts(const QString &token, const QString &userName);
};
