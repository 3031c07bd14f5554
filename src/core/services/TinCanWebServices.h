#pragma once

#include "core/readerdb/QueuedStatement.h"
#include "core/services/URLSession.h"
#include "platform/SharedValue.h"

#include <QString>
#include <QStringList>

#include <atomic>

// The learning-record statement receiver. Statements go one by one, one
// request each, on the statements queue; a pass reuses its connection. A row
// is deleted only when the receiver takes it ("200" or "1305") and names the
// id inside the statement just sent. Logs carry ids, counts and codes, never a statement.
class TinCanWebServices
{
public:
    static TinCanWebServices *sharedInstance();

    // Sets the receiver address from WebServices::strServerURL.
    void getServerConfig();
    QString strServerURL() const { return m_strServerURL.get(); }
    QString strTinCanSyncService() const { return m_strTinCanSyncService.get(); }

    // Sends the statement texts in order and returns after the last reply has
    // been read; blocks its thread, so the statements queue only. Offline
    // when its turn comes, a statement is skipped. Stops between statements
    // once passes are stopped (quit).
    // A taken statement's row is deleted by the row's own Transaction_ID.
    void callToTinCanSyncService(const QueuedStatements &statements);
    // Statement texts whose rows carry the id inside each statement.
    void callToTinCanSyncService(const QStringList &statements);
    // True when the reply takes the statement of sentId; deletes nothing.
    static bool isTakenReply(const ServiceResponseInformation &info, const QString &sentId);

    // At quit: a running pass stops before its next statement. Start clears it.
    void setPassesStopped(bool stopped) { m_passesStopped.store(stopped); }

private:
    TinCanWebServices() = default;
    SharedString m_strServerURL, m_strTinCanSyncService;
    std::atomic<bool> m_passesStopped{false};
};
