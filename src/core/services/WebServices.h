#pragma once

#include "core/services/URLSession.h"
#include "platform/SharedValue.h"
#include "platform/URLSessionManager.h"

#include <QString>
#include <QVariantMap>

#include <memory>
#include <mutex>
#include <optional>

class QObject;

// The tenant server's registry: base address, the tenant's ids, the Corvel
// service settings, one full address per service, the user's assigned product
// ids and the last product-detail reply. Every text field is one shared text
// object for the life of the registry, rewritten in place by the rebuild, so a
// reference taken early sees every later value; each rewrite appears whole to
// readers on other queues.
class WebServices
{
public:
    static WebServices *singletonInstance();
    // Drops the registry (the composition root, at quit and between tests);
    // the next singletonInstance() starts afresh.
    static void releaseSharedInstance();

    // With a configuration: stores a copy as the tenant configuration and saves
    // it; without: uses the stored one. Then rebuilds the registry from its
    // "object" part and has the reader and learning-record services take the
    // new server address; an absent or empty configuration changes nothing.
    // Addresses go over https unless "httpsEnabled" says false and plain http
    // may go to the host (see ServiceAddress).
    void webServicesConfigurationWithData(const std::optional<QVariantMap> &configuration);

    // Failure alerts (WebServicesMessages.cpp). Any thread; each returns at
    // once and the alert follows on the main queue, titled with the
    // application name, with one OK button.
    // The code's own message, or "COD <code>: " and the no-information text;
    // offline, only the offline alert. Then the main window's loader goes.
    // The delegate takes no part.
    void displayMessageForErrorCode(qint64 code, QObject *delegate = nullptr);
    // A product download failure naming the product by its title (its id
    // when the shelf holds no title for it); the record is read on the caller's thread.
    void displayMessageForErrorCode(qint64 code, const QString &productId, QObject *delegate = nullptr);
    // "COD <code>: " and the no-information text.
    void displayServicesMessageWithErrorCode(qint64 code);
    // "COD <code>: " and the caller's message.
    void displayMessage(const QString &message, qint64 code);
    // The general service error text.
    void displayServicesErrorMessage();

    // Result code of a reply, as ServiceReply::checkCode gives it.
    static int checkServiceResponseValidityWithInformation(const ServiceResponseInformation &info);

    // The last product-detail reply of the catalogue step.
    QVariantMap eBookData() const { return m_eBookData.get(); }
    void setEBookData(const QVariantMap &data) { m_eBookData.set(data); }

    SharedString &strTenantID() { return m_strTenantID; }
    SharedString &strServerURL() { return m_strServerURL; }
    SharedString &strAppID() { return m_strAppID; }
    SharedString &strAnalyticConsumerKey() { return m_strAnalyticConsumerKey; }
    SharedString &strCorvelBucketData() { return m_strCorvelBucketData; }
    SharedString &strCorvelDomain() { return m_strCorvelDomain; }
    SharedString &strCorvelPass() { return m_strCorvelPass; }
    SharedString &strCorvelRealm() { return m_strCorvelRealm; }
    SharedString &strCatalogServer() { return m_strCatalogServer; }
    SharedString &strProductURL() { return m_strProductURL; }
    SharedString &strFreeProductsService() { return m_strFreeProductsService; }
    SharedString &strValidateTokenService() { return m_strValidateTokenService; }
    SharedString &strForgotPasswordService() { return m_strForgotPasswordService; }
    SharedString &strGetTokenService() { return m_strGetTokenService; }
    SharedString &strGetMyResourcesService() { return m_strGetMyResourcesService; }
    SharedString &strNotificationService() { return m_strNotificationService; }
    SharedString &strHomeworkAssessmentCountService() { return m_strHomeworkAssessmentCountService; }
    SharedString &strMarkReadUnreadNotificationService() { return m_strMarkReadUnreadNotificationService; }
    SharedString &strMarkAllAsReadNotificationService() { return m_strMarkAllAsReadNotificationService; }
    SharedString &strNotificationCountService() { return m_strNotificationCountService; }
    SharedString &strGetProfileImage() { return m_strGetProfileImage; }
    SharedString &strUploadProfileImage() { return m_strUploadProfileImage; }
    SharedString &strFilterService() { return m_strFilterService; }
    SharedString &strAdminURL() { return m_strAdminURL; }
    SharedString &strPSSSaveUserInfoService() { return m_strPSSSaveUserInfoService; }
    SharedString &strPSSGetUserInfoService() { return m_strPSSGetUserInfoService; }
    SharedString &strPSSValidateUserInfoService() { return m_strPSSValidateUserInfoService; }
    SharedString &strReaderThemeDownloadService() { return m_strReaderThemeDownloadService; }
    SharedString &strReaderConfigService() { return m_strReaderConfigService; }
    SharedString &strExternalLinkService() { return m_strExternalLinkService; }
    // The user's assigned products endpoint (ids as text, number or list).
    SharedString &strAssignedProductsService() { return m_strAssignedProductsService; }

    // Product ids assigned to the signed-in user; changed in place, never replaced.
    SharedStringList &arrUserProductIDs() { return m_arrUserProductIDs; }

    // The asynchronous session of uploads and file downloads (one event
    // worker, completions on the main queue), made on first read and kept
    // with the registry.
    std::shared_ptr<::URLSessionManager> URLSessionManager();

private:
    WebServices() = default;

    SharedValue<QVariantMap> m_eBookData;
    SharedString m_strTenantID, m_strServerURL, m_strAppID, m_strAnalyticConsumerKey, m_strCorvelBucketData,
        m_strCorvelDomain, m_strCorvelPass, m_strCorvelRealm, m_strCatalogServer, m_strProductURL,
        m_strFreeProductsService, m_strValidateTokenService, m_strForgotPasswordService, m_strGetTokenService,
        m_strGetMyResourcesService, m_strNotificationService, m_strHomeworkAssessmentCountService,
        m_strMarkReadUnreadNotificationService, m_strMarkAllAsReadNotificationService, m_strNotificationCountService,
        m_strGetProfileImage, m_strUploadProfileImage, m_strFilterService, m_strAdminURL, m_strPSSSaveUserInfoService,
        m_strPSSGetUserInfoService, m_strPSSValidateUserInfoService, m_strReaderThemeDownloadService,
        m_strReaderConfigService, m_strExternalLinkService, m_strAssignedProductsService;
    SharedStringList m_arrUserProductIDs;
    std::mutex m_sessionMutex;
    std::shared_ptr<::URLSessionManager> m_URLSessionManager;
};
