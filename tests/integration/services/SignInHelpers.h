#pragma once

#include "core/services/AssignedProductsService.h"
#include "core/services/SignInCompletionService.h"
#include "core/services/TokenServices.h"
#include "core/state/Queues.h"
#include "core/state/SessionState.h"

#include <QString>

#include <functional>

// The part of the sign-in chain these tests need, run as the chain runs it:
// on the operations queue, token first, then the assigned products and the
// completion steps. Returns the token step's result code through done.
inline void runSignInSteps(const QString &userName, const QString &password, int mode,
                           std::function<void(bool signedIn)> finished)
{
    Queues::shared().operationsQueue().async([=] {
        bool signedIn = false;
        TokenServices::getTokenForUsername(userName, password, quint64(mode),
                                           [&signedIn](bool success, bool, int) { signedIn = success; });
        if (signedIn) {
            const QString name = SessionState::shared().strUserName();
            const auto reply = AssignedProductsService::requestAssignedProducts(TokenServices::savedToken(), name);
            SignInCompletionService::manageUserLoginSuccess();
            if (reply && reply->code() == ServiceResponseCodeSuccess)
                SignInCompletionService::manageUserProducts(reply->rootMap());
            else
                SignInCompletionService::manageUserWithoutProducts(reply ? reply->rootMap() : QVariantMap{});
        }
        if (finished)
            finished(signedIn);
    });
}
