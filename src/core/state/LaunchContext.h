#pragma once

#include "platform/SharedValue.h"

#include <QString>
#include <QVariantMap>

#include <atomic>

// The product being opened: its id, title, type and local path, the external
// tool's credentials, and the one flag that keeps a second opening from
// starting while the reader data of a book is synchronised. The launch,
// reader and media areas read it here, as they may not include the bookshelf.
// Emptied at sign-out together with the bookshelf.
class LaunchContext
{
public:
    static LaunchContext &shared();

    QString launchBookID() const { return m_launchBookID.get(); }
    void setLaunchBookID(const QString &v) { m_launchBookID.set(v); }
    QString launchBookTitle() const { return m_launchBookTitle.get(); }
    void setLaunchBookTitle(const QString &v) { m_launchBookTitle.set(v); }
    QString launchedProductPath() const { return m_launchedProductPath.get(); }
    void setLaunchedProductPath(const QString &v) { m_launchedProductPath.set(v); }
    QString launchedProductType() const { return m_launchedProductType.get(); }
    void setLaunchedProductType(const QString &v) { m_launchedProductType.set(v); }
    // "username", "password", "toolType", "toolName" of the external tool.
    QVariantMap dicPSSData() const { return m_dicPSSData.get(); }
    void setDicPSSData(const QVariantMap &v) { m_dicPSSData.set(v); }
    // Set while the reader data of a book about to open is synchronised.
    bool isProductLaunchInProgress() const { return m_isProductLaunchInProgress.load(); }
    void setIsProductLaunchInProgress(bool v) { m_isProductLaunchInProgress.store(v); }

    // The id, title, path and type emptied: no product counts as open. The
    // credentials stay until the next tool replaces them.
    void clearLaunchTexts();
    // Everything back to its start (sign-out).
    void clear();

private:
    SharedString m_launchBookID, m_launchBookTitle, m_launchedProductPath, m_launchedProductType;
    SharedValue<QVariantMap> m_dicPSSData;
    std::atomic<bool> m_isProductLaunchInProgress{false};
};
