// External tools: the tile's set-up workflow, the credential check of a
// launch, the token check and the server's launch page in the browser. Every
// request runs off the main queue; each decision is taken on it, under the
// main window's loader.
#include "core/launch/ExternalToolLaunch.h"
#include "core/launch/ProductLauncher.h"

#include "core/bookshelf/BookshelfManager.h"
#include "core/launch/LaunchLog.h"
#include "core/productdb/DatabaseConnect.h"
#include "core/services/PSSServices.h"
#include "core/services/ServiceResponseCode.h"
#include "core/services/TokenServices.h"
#include "core/services/UtilityNetwork.h"
#include "core/services/WebServices.h"
#include "core/state/LaunchContext.h"
#include "core/state/Queues.h"
#include "core/state/SessionState.h"
#include "core/ui/KLAlert.h"
#include "core/ui/PresentationStack.h"
#include "core/ui/UiServices.h"
#include "core/ui/UtilityLoaders.h"
#include "core/util/LocalizedStrings.h"
#include "core/util/ValueText.h"
#include "platform/MainQueue.h"

#include <QPointer>
#include <QUrl>

namespace {

using namespace ProductRecordKeys;

// The pause that keeps the loader on screen before each decision.
constexpr int kStepDelayMs = 1000;

// Looked up afresh on each call and never kept, so a step that runs later does not hold on to an
// old view. Null when UiServices gives no screens; afterAStep tests for that.
QObject *mainContentView()
{
    ScreenPlatform *screens = UiServices::screens();
    return screens ? screens->mainContentView() : nullptr;
}

void stopLoader()
{
    Utility::stopHSLoaderInView(mainContentView());
}

void servicesError()
{
    WebServices::singletonInstance()->displayServicesErrorMessage();
}

// A step one second on, dropped when the main window's content has gone.
void afterAStep(MainQueue::Task task)
{
    // Without a view there is nothing to watch, so the step runs in any case: dropping it would
    // leave the launch hanging with no decision taken.
    if (QObject *view = mainContentView())
        MainQueue::after(kStepDelayMs, QPointer<QObject>(view), std::move(task));
    else
        MainQueue::after(kStepDelayMs, std::move(task));
}

QString noInformationText()
{
    return CustomLocalizedString("ID_NO_INFO_RECEIVE_FROM_SERVER_MSG");
}

} // namespace

namespace ExternalToolLaunch {

// Turns the service's reply into the next step of both the set-up workflow and the credential
// check. ShowDialog is reached only past the empty-reply test below, and the callers rely on that
// when they dereference the reply for the dialog.
Next afterCredentials(const std::optional<QVariantMap> &data, bool validated)
{
    if (!data || data->isEmpty())
        return Next::ServicesError;
    // The tool type is compared without regard to case, so "pss" and "PSS" take the same branch.
    const QString type = ValueText::textForm(data->value(QStringLiteral("toolType")));
    if (type.compare(QLatin1String("PSS"), Qt::CaseInsensitive) == 0)
        return ValueText::isValidText(data->value(QStringLiteral("username"))) ? Next::ShowDialog : Next::OpenTool;
    if (type.compare(QLatin1String("PSSX"), Qt::CaseInsensitive) == 0)
        return Next::ShowDialog;
    // A tool type that is neither of the two depends on the caller: the set-up workflow (false)
    // still offers the dialog, while a launch whose check has already failed to find stored
    // information (true) ends as an error.
    return validated ? Next::ServicesError : Next::ShowDialog;
}

TokenOutcome afterToken(bool success, int code)
{
    // Success is tested first, so the code that comes with a successful check plays no part. Of
    // the failures, two codes have an outcome of their own and the rest fall through to the alert
    // that shows the code.
    if (success)
        return TokenOutcome::OpenPage;
    if (code == ServiceResponseCodeOffline)
        return TokenOutcome::OfflineAlert;
    if (code == ServiceResponseCodeNoSavedToken)
        return TokenOutcome::LogOnly;
    return TokenOutcome::CodeAlert;
}

QString launchPageAddress(const QString &serverUrl, const QString &token, const QString &productId)
{
    // Both values are percent-encoded, or a "&" or "+" in them would change the query: the token
    // "a+b&c" with product "12" ends as "token=a%2Bb%26c&productid=12". The server address goes in
    // as it stands, so a final slash there would be doubled.
    return QString(serverUrl + QStringLiteral("/product/launchProduct.htm?token=") +
                   QString::fromLatin1(QUrl::toPercentEncoding(token)) + QStringLiteral("&productid=") +
                   QString::fromLatin1(QUrl::toPercentEncoding(productId)));
}

} // namespace ExternalToolLaunch

using ExternalToolLaunch::Next;

void ProductLauncher::setupPSSDialogWorkflowForProduct(const QString &productId)
{
    // Tested before the loader starts, so this early return has no loader to stop.
    if (!Utility::checkInternetConnectivity()) {
        KLAlert::showNetworkErrorMessage();
        return;
    }
    // From here on each way out must stop the loader or pass on to a method that does; otherwise
    // it stays on the screen.
    Utility::startHSLoaderInView(mainContentView());
    // The tool id is read here: the worker never reads the shelf's records.
    const QString toolId =
        ValueText::textForm(record(productId).value_or(ProductRecord()).value(QStringLiteral("launchToolId")));
    // The shelf is held weakly, so a slow request does not keep it alive. The launcher is held
    // strongly, because the decision calls its methods after this one has returned.
    const std::weak_ptr<BookshelfManager> weak = shelf();
    const std::shared_ptr<ProductLauncher> self = shared_from_this();
    // The service's own alert stays off: the decision shows the one alert.
    PSSServices::getPSSUserInfoAsync(toolId, false, nullptr, [weak, self, productId](std::optional<QVariantMap> data) {
        afterAStep([weak, self, productId, data] {
            // The shelf is looked for only now, after the request and the pause, since it may have
            // gone in the meantime. Then the loader is taken down and nothing else is shown.
            const std::shared_ptr<BookshelfManager> bookshelf = weak.lock();
            if (!bookshelf) {
                stopLoader();
                return;
            }
            switch (ExternalToolLaunch::afterCredentials(data, false)) {
            case Next::ServicesError:
                stopLoader();
                servicesError();
                break;
            case Next::OpenTool:
                // The loader is left running: the launch goes on under it and takes it down
                // itself. The false skips the credential check, since this reply has just settled
                // that question and checking would ask the service again.
                self->launchPSSExternalResource(productId, false);
                break;
            case Next::ShowDialog:
                // The reply holds a value here, because afterCredentials answers ServicesError for
                // a missing or empty one.
                self->showPSSDialogForProduct(productId, *data);
                break;
            }
        });
    });
}

void ProductLauncher::showPSSDialogForProduct(const QString &productId, const QVariantMap &data)
{
    if (Utility::checkInternetConnectivity()) {
        // The segue is given only its source and its name, so the reply and the product id have to
        // be in the shared context before it is performed.
        LaunchContext::shared().setDicPSSData(data);
        LaunchContext::shared().setLaunchBookID(productId);
        if (ScreenPlatform *screens = UiServices::screens())
            screens->performSegue(PresentationStack::shared().top(),
                                  QString::fromLatin1(BookshelfLaunchSegues::kToPSSDialog));
    } else {
        KLAlert::showNetworkErrorMessage();
    }
    // Stopped on both branches, shown or refused, so callers that end here need not do it
    // themselves.
    stopLoader();
}

// Runs in stages: connection test, pause, the credential check if asked for, the token check on
// the operations queue, and the outcome back on the main queue. Each stage that refuses ends the
// launch and stops the loader.
void ProductLauncher::launchPSSExternalResource(const QString &productId, bool shouldValidate)
{
    if (!Utility::checkInternetConnectivity()) {
        KLAlert::showNetworkErrorMessage();
        // The set-up workflow arrives here with the loader already running, so it is stopped even
        // though this method has not started it yet.
        stopLoader();
        return;
    }
    Utility::startHSLoaderInView(mainContentView());
    const std::weak_ptr<BookshelfManager> weak = shelf();
    const std::shared_ptr<ProductLauncher> self = shared_from_this();
    afterAStep([weak, self, productId, shouldValidate] {
        const std::shared_ptr<BookshelfManager> bookshelf = weak.lock();
        if (!bookshelf) {
            stopLoader();
            return;
        }
        // The common end of both ways below. On a refusal it only stops the loader, since an alert
        // or dialog that was due has been shown by then. It captures just the product id, so it
        // can be copied and called later without holding the launcher or the shelf.
        const auto open = [productId](bool allowed) {
            if (!allowed) {
                stopLoader();
                return;
            }
            // The token check is started from the operations queue, so the main queue stays free
            // while the loader turns.
            Queues::shared().operationsQueue().async([productId] {
                TokenServices::validateTokenWithBlock([productId](bool success, int code) {
                    // The answer returns to the main queue before anything is shown, as the
                    // loader, the alerts and the browser all belong there.
                    MainQueue::async([productId, success, code] {
                        // Stopped ahead of the switch, so all four outcomes, the log-only one
                        // included, leave no loader behind.
                        stopLoader();
                        switch (ExternalToolLaunch::afterToken(success, code)) {
                        case ExternalToolLaunch::TokenOutcome::OpenPage:
                            // The address carries the token: it is never logged.
                            Utility::openSafariControllerWithURL(ExternalToolLaunch::launchPageAddress(
                                WebServices::singletonInstance()->strServerURL().get(), TokenServices::savedToken(),
                                productId));
                            break;
                        case ExternalToolLaunch::TokenOutcome::OfflineAlert:
                            KLAlert::showNetworkErrorMessage();
                            break;
                        case ExternalToolLaunch::TokenOutcome::LogOnly:
                            // The code fills %1 first and the message %2 after it, so for code 7
                            // the line begins "COD 7 : ". The user sees nothing in this case but
                            // the loader going away.
                            qCInfo(lcLaunch).noquote()
                                << QStringLiteral("COD %1 : %2").arg(code).arg(noInformationText());
                            break;
                        case ExternalToolLaunch::TokenOutcome::CodeAlert:
                            KLAlert::displayAlert(SessionState::shared().strAppName(),
                                                  QStringLiteral("COD %1 : %2").arg(code).arg(noInformationText()),
                                                  CustomLocalizedString("ID_ALERT_BUTTON_TITLE_OK"));
                            break;
                        }
                    });
                });
            });
        };
        // The check answers through the callback, possibly after a further request, so this step
        // must return here; falling through would open the page before the answer.
        if (shouldValidate) {
            self->shouldLaunchExternalResource(productId, open);
            return;
        }
        // Only a launch without the credential check comes this far. A product that is no longer
        // on the shelf gives an empty record instead of stopping the launch.
        const ProductRecord values = bookshelf->record(productId).value_or(ProductRecord());
        LaunchContext::shared().setLaunchedProductType(
            ValueText::textForm(values.value(QString::fromLatin1(kProductType))));
        LaunchContext::shared().setLaunchBookTitle(ValueText::textForm(values.value(QString::fromLatin1(kTitle))));
        // The date is written on the database queue and not waited for, so a slow database does
        // not hold up the page.
        Queues::shared().databaseQueue().async(
            [productId] { DatabaseConnect::updateModifiedDateForProduct(productId); });
        open(true);
    });
}

// Each path calls the completion once: the caller's loader is stopped from there, so a path that
// forgot it would leave the loader running. False means that this launch ends here, not always
// that an error occurred.
void ProductLauncher::shouldLaunchExternalResource(const QString &productId, std::function<void(bool)> completion)
{
    if (!Utility::checkInternetConnectivity()) {
        KLAlert::showNetworkErrorMessage();
        completion(false);
        return;
    }
    // Kept as a variant until it has been tested: textForm makes a text even of a missing value,
    // which would then pass for a tool id.
    const QVariant toolId = record(productId).value_or(ProductRecord()).value(QStringLiteral("launchToolId"));
    if (!ValueText::isValidText(toolId)) {
        servicesError();
        completion(false);
        return;
    }
    const std::weak_ptr<BookshelfManager> weak = shelf();
    const std::shared_ptr<ProductLauncher> self = shared_from_this();
    // The services' own alerts stay off: each failure shows one alert, here.
    PSSServices::validatePSSUserInfoAsync(
        ValueText::textForm(toolId), nullptr,
        [weak, self, productId, completion](std::optional<QVariantMap> reply) {
            const std::shared_ptr<BookshelfManager> bookshelf = weak.lock();
            if (!bookshelf) {
                completion(false);
                return;
            }
            // An empty reply counts as a failed request, not as "no information stored", so it
            // does not lead on to the second request.
            if (!reply || reply->isEmpty()) {
                servicesError();
                completion(false);
                return;
            }
            // Information already held by the service is enough to launch; the second request
            // below is made only when this flag is missing or false.
            if (ValueText::truth(reply->value(QStringLiteral("infoAvailable")))) {
                completion(true);
                return;
            }
            // The record as it stands now.
            const QString toolIdNow = ValueText::textForm(
                bookshelf->record(productId).value_or(ProductRecord()).value(QStringLiteral("launchToolId")));
            PSSServices::getPSSUserInfoAsync(toolIdNow, false, nullptr,
                                             [weak, self, productId, completion](std::optional<QVariantMap> data) {
                                                 const std::shared_ptr<BookshelfManager> bookshelf = weak.lock();
                                                 if (!bookshelf) {
                                                     completion(false);
                                                     return;
                                                 }
                                                 // Passing true marks that the check has already been
                                                 // made, so a tool type that is not recognised ends
                                                 // in an error here instead of a dialog.
                                                 switch (ExternalToolLaunch::afterCredentials(data, true)) {
                                                 case Next::ServicesError:
                                                     servicesError();
                                                     completion(false);
                                                     break;
                                                 case Next::OpenTool:
                                                     completion(true);
                                                     break;
                                                 case Next::ShowDialog:
                                                     self->showPSSDialogForProduct(productId, *data);
                                                     // The dialog takes the place of the launch, so the
                                                     // answer is false although nothing failed. The
                                                     // loader is then stopped twice, once by the dialog's
                                                     // method and once by the caller's callback.
                                                     completion(false);
                                                     break;
                                                 }
                                             });
        },
        false);
}
