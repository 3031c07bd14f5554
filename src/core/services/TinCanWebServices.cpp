#include "core/services/TinCanWebServices.h"

#include "core/readerdb/DatabaseReaderConnect.h"
#include "core/services/ServiceReply.h"
#include "core/services/ServicesLog.h"
#include "core/services/UtilityNetwork.h"
#include "core/services/WebServices.h"
#include "core/state/Queues.h"
#include "core/util/ValueText.h"

#include <utility>

namespace {

// Taken rows per deletion commit.
constexpr qsizetype kDeleteBatch = 200;

} // namespace

TinCanWebServices *TinCanWebServices::sharedInstance()
{
    static TinCanWebServices instance;
    return &instance;
}

void TinCanWebServices::getServerConfig()
{
    const QString base = WebServices::singletonInstance()->strServerURL().get();
    m_strServerURL.set(base);
    m_strTinCanSyncService.set(base + QStringLiteral("/services/tincanreceiver/insertstatement.json"));
}

void TinCanWebServices::callToTinCanSyncService(const QStringList &statements)
{
    QueuedStatements rows;
    for (const QString &statement : statements)
        rows.append({QueuedStatement::idInside(statement), statement});
    callToTinCanSyncService(rows);
}

void TinCanWebServices::callToTinCanSyncService(const QueuedStatements &statements)
{
    const URLSession session = URLSession::defaultSessionConfigurationWithDelegate();
    const QUrl url = QUrl::fromEncoded(QUrl::toPercentEncoding(strTinCanSyncService(), "!$&'()*+,;=:@/?"));
    int sent = 0, taken = 0, skipped = 0;
    // Taken rows are deleted in batches, one commit each, while the pass goes
    // on; the last batch is queued before the pass returns, so the next pass
    // reads the table without them. A row whose deletion never ran goes again
    // and the receiver answers "1305" for it.
    QStringList takenIds;
    const auto deleteTaken = [&takenIds] {
        if (takenIds.isEmpty())
            return;
        Queues::shared().readerDatabaseQueue().async([ids = std::exchange(takenIds, {})] {
            DatabaseReaderConnect::deleteDataToProductTinCanInformationTable(ids);
        });
    };
    for (const QueuedStatement &statement : statements) {
        if (m_passesStopped.load()) {
            qCInfo(lcServices) << "statement push stopped at quit;" << statements.size() - sent - skipped << "left";
            break;
        }
        if (!Utility::checkInternetConnectivity()) {
            ++skipped;
            continue;
        }
        HttpRequest request;
        request.method = "POST";
        request.url = url;
        request.headers.append({QByteArrayLiteral("Content-Type"), QByteArrayLiteral("application/json")});
        request.body = statement.text.toUtf8();
        request.timeoutMs = 120000;
        // One connection for the whole pass.
        request.reuseConnection = true;
        ++sent;
        // The reply names the id inside the statement; the row goes by its own id.
        if (isTakenReply(session.sendSynchronousRequest(request), QueuedStatement::idInside(statement.text))) {
            ++taken;
            takenIds.append(statement.transactionId);
            if (takenIds.size() >= kDeleteBatch)
                deleteTaken();
        }
    }
    deleteTaken();
    // No connection left open between passes.
    HttpClient::closeReusedConnection();
    qCInfo(lcServices) << "statement push: sent" << sent << "taken" << taken << "skipped offline" << skipped;
}

bool TinCanWebServices::isTakenReply(const ServiceResponseInformation &info, const QString &sentId)
{
    qCDebug(lcServices) << "statement reply, status" << info.statusCode();
    const ServiceReply reply = ServiceReply::read(info);
    if (!reply.hasBody()) {
        qCInfo(lcServices) << "TinCan SyncService gets an error :" << 104;
        return false;
    }
    if (reply.body() == ServiceReply::Body::NotJson) {
        qCInfo(lcServices) << "statement reply is not JSON";
        return false;
    }
    if (!reply.root().value(QStringLiteral("object")).isObject())
        return false;
    if (!reply.hasCode() || (reply.code() != 200 && reply.code() != 1305)) {
        qCInfo(lcServices).noquote() << reply.code() << ": TinCan SyncService gets an error.";
        return false;
    }
    const QString id = ValueText::textForm(reply.object().value(QStringLiteral("id")).toVariant());
    // Only the row just sent: a reply naming another id deletes nothing.
    if (sentId.isEmpty() || id != sentId) {
        qCInfo(lcServices) << "statement reply names another id than the one sent:" << sentId;
        return false;
    }
    return true;
}
