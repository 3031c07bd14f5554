/*
 * Completes a sign-in from the assigned-products reply. The request step blocks its thread, turns
 * a failure or refusal into a code, and otherwise queues the signed-in state on the main queue,
 * stores the product ids and reports whether there are any. The later services start from the main
 * queue after a delay and then pass through the database and operations queues. The session number
 * taken at sign-in ties these delayed steps to their session, so they do nothing once another
 * session has begun.
 */
#include "core/services/SignInCompletionService.h"

#include "core/services/AssignedProductsService.h"
#include "core/services/SSOLoginData.h"
#include "core/services/ServiceResponseCode.h"
#include "core/services/SessionDependencies.h"
#include "core/services/SessionShelf.h"
#include "core/services/TokenServices.h"
#include "core/services/WebServices.h"
#include "core/state/Language.h"
#include "core/state/Queues.h"
#include "core/state/SessionGeneration.h"
#include "core/state/SessionState.h"
#include "core/state/SettingsKeys.h"
#include "core/state/SettingsStore.h"
#include "core/util/Validity.h"
#include "platform/MainQueue.h"

#include <QRandomGenerator>
#include <QRegularExpression>

namespace {

// A product id is a decimal integer; anything else is dropped.
bool isProductId(const QString &piece)
{
    static const QRegularExpression digits(QStringLiteral("^[0-9]+$"));
    return digits.match(piece).hasMatch();
}

// Accepts a list, a comma-separated text or a single number. Line feeds, brackets and spaces are
// removed before the digit test, so "(101, 102,abc)" gives 101 and 102. Order and duplicates are
// kept, and other types give an empty list.
QStringList idsOf(const QVariant &list)
{
    QStringList pieces;
    if (list.typeId() == QMetaType::QVariantList || list.typeId() == QMetaType::QStringList) {
        for (const QVariant &element : list.toList())
            pieces << element.toString();
    } else if (list.typeId() == QMetaType::QString || list.canConvert<double>()) {
        pieces = list.toString().split(QLatin1Char(','));
    }
    QStringList ids;
    for (QString piece : pieces) {
        piece.remove(QLatin1Char('\n'));
        piece.remove(QLatin1Char('('));
        piece.remove(QLatin1Char(')'));
        piece.remove(QLatin1Char(' '));
        if (isProductId(piece))
            ids << piece;
    }
    return ids;
}

void storeAssignedProducts(const QStringList &ids)
{
    SettingsStore &settings = SettingsStore::shared();
    WebServices::singletonInstance()->arrUserProductIDs().set(ids);
    const QString key = QString::fromLatin1(SettingsKeys::kAssignedProducts);
    // An empty list removes the entry instead of storing an empty one, so the key exists only
    // while the user has products.
    if (ids.isEmpty())
        settings.dicAppSettings().remove(key);
    else
        settings.dicAppSettings().setValue(key, ids);
    // Saved on every path, so ids taken away from the user do not come back
    // with the settings file at the next start.
    settings.saveAppSettings();
}

} // namespace

void SignInCompletionService::manageUserLoginSuccess()
{
    // The work is only queued: a caller on another thread may go on, and even report the sign-in,
    // before the signed-in flag is set.
    MainQueue::async([] {
        SessionState::shared().setIsUserLoggedIn(true);
        // Only for this sign-in: a sign-out and a new sign-in meanwhile start their own.
        const quint64 session = SessionGeneration::next();
        SSOLoginData::sharedInstance()->saveCachedSSODataToSandBox();
        sessionShelf().setPreProcessingSessionIDs(QRandomGenerator::global()->generate());
        MainQueue::after(500, [session] {
            if (SessionGeneration::isCurrent(session))
                miscServicesInit();
        });
    });
}

QStringList SignInCompletionService::assignedProductIds(const QVariantMap &reply)
{
    const QVariantMap root = reply.value(QStringLiteral("object")).toMap();
    const QVariant container = root.value(QStringLiteral("productsIds"));
    // The type is tested first, so "productsIds" sent as a list or a text gives no ids.
    if (container.typeId() != QMetaType::QVariantMap)
        return {};
    const QVariant list = container.toMap().value(QStringLiteral("listProductId"));
    return list.isValid() && !list.isNull() ? idsOf(list) : QStringList();
}

void SignInCompletionService::requestUserProductsForAction(quint64, const UserProductsCompletionBlock &block)
{
    const auto reply = AssignedProductsService::requestAssignedProducts(TokenServices::savedToken(),
                                                                        SessionState::shared().strUserName());
    if (!reply) {
        // A failure without a positive code is reported as 105; a failure with 500 passes on as
        // 500.
        block(false, false, reply.code() > 0 ? reply.code() : int(ServiceResponseCodeNoResponse));
        return;
    }
    // A reply that was read can still be a refusal: code 403 gives (false, false, 403). Returning
    // here keeps the stored ids as they were.
    if (reply->code() != ServiceResponseCodeSuccess) {
        block(false, false, reply->code());
        return;
    }
    const QVariantMap root = reply->rootMap();
    manageUserLoginSuccess();
    // Stored on both paths, so ids taken away from the user are dropped.
    manageUserProducts(root);
    // Tests the ids that passed the digit check, not the raw list, so a list holding only "abc"
    // also ends as signed in with 113.
    if (assignedProductIds(root).isEmpty()) {
        manageUserWithoutProducts(root);
        block(false, true, ServiceResponseCodeNoProductIds);
        return;
    }
    block(true, true, ServiceResponseCodeSuccess);
}

void SignInCompletionService::manageUserProducts(const QVariantMap &reply)
{
    storeAssignedProducts(assignedProductIds(reply));
}

void SignInCompletionService::manageUserWithoutProducts(const QVariantMap &)
{
    // A reply that reports no success leaves the ids and the settings as they are.
}

void SignInCompletionService::miscServicesInit()
{
    // Taken again here, because the two queue steps below can wait long enough for a sign-out;
    // each compares it before going on.
    const quint64 session = SessionGeneration::current();
    sessionDependencies().getProfileImage();
    Queues::shared().databaseQueue().async([session] {
        if (!SessionGeneration::isCurrent(session))
            return;
        // The database queue serves only as a waiting point; the counts and notifications
        // themselves run on the operations queue.
        Queues::shared().operationsQueue().async([session] {
            if (!SessionGeneration::isCurrent(session))
                return;
            sessionDependencies().getAssessmentHomeworkCount();
            sessionDependencies().getAllNotifications(
                SettingsStore::shared().dicAppSettings().string(CustomLocalizedString("ID_USERDETAIL_USER_NAME")));
        });
    });
}
