#pragma once

#include <QVariantMap>

// The steps around the assigned-products reply that complete a sign-in.
class SignInCompletionService
{
public:
    SignInCompletionService() = delete;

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
