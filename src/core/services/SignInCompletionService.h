#pragma once

#include <QStringList>
#include <QVariantMap>

#include <functional>

// The steps around the assigned-products reply that complete a sign-in.
class SignInCompletionService
{
public:
    SignInCompletionService() = delete;

    // (hasProducts, signedIn, responseCode), given once.
    using UserProductsCompletionBlock = std::function<void(bool hasProducts, bool signedIn, int responseCode)>;

    // The assigned-products step of the sign-in chain, after a token: blocks
    // for the request (off the main queue) and answers on the calling thread:
    // ids: signed in, ids stored, (YES, YES, 200); a 200 reply without ids:
    // signed in, ids emptied, (NO, YES, 113); a refusal or a failed request:
    // (NO, NO, its code), 105 without a reply. The mode changes nothing.
    static void requestUserProductsForAction(quint64 mode, const UserProductsCompletionBlock &block);
    // The assigned product ids a reply carries (decimal ids only).
    static QStringList assignedProductIds(const QVariantMap &reply);

    // Queues on the main queue: signed-in flag, single-sign-on save, new
    // preprocessing run number, and half a second later the post-sign-in
    // services while the user is still signed in. Returns at once.
    static void manageUserLoginSuccess();
    // Reads root "object"/"productsIds"/"listProductId" (text "101,102", a
    // number or a list) into the assigned product ids and "ASSIGNED_PRODUCTS".
    // Runs on the calling queue.
    static void manageUserProducts(const QVariantMap &reply);
    // A reply that reports no success: nothing changes.
    static void manageUserWithoutProducts(const QVariantMap &reply);
    // Profile picture, then the counts and notifications behind the database queue.
    static void miscServicesInit();
};
