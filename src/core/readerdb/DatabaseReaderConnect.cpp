#include "core/readerdb/DatabaseReaderConnect.h"

#include "core/readerdb/ReaderDbLog.h"
#include "core/state/SessionState.h"
#include "core/ui/KLAlert.h"
#include "core/util/DatabaseFileCheck.h"
#include "core/util/LocalizedStrings.h"
#include "core/util/Validity.h"
#include "platform/AtomicFile.h"
#include "platform/Bundle.h"
#include "platform/MainQueue.h"
#include "platform/Sqlite.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonParseError>
#include <QSet>

#include <mutex>

#include <sqlite3.h>

namespace {

std::mutex folderMutex;
std::function<QString()> folderSource;
std::mutex copyMutex;
// The database files found whole or made from the ready-made one; each is
// judged once, at its first use. A new folder source starts afresh.
QSet<QString> checkedFiles;

// The tables every reader database has had; a file without one of them is no
// reader database (later tables come with the schema steps).
const QStringList kExpectedTables = {QStringLiteral("ProductInformation"), QStringLiteral("ProductTinCanInformation")};

// Tries for a failed prepare of the unsynced read (the page may be changing
// the schema) before it gives up.
constexpr int kPrepareAttempts = 3;

// The reader data folder as its source says now; empty without one.
QString readerDataFolder()
{
    std::function<QString()> source;
    {
        std::lock_guard lock(folderMutex);
        source = folderSource;
    }
    return source ? source() : QString();
}

// The signed-in user as Login_ID holds it; empty when nobody is signed in.
QString signedInLogin()
{
    const QString user = SessionState::shared().strUserName();
    return Validity::isStringValid(user) ? user.toLower() : QString();
}

// The record's owner is the signed-in user.
bool ownedBySignedInUser(const QString &userName, const QString &login)
{
    return !login.isEmpty() && Validity::isStringValid(userName) && userName.toLower() == login;
}

bool openReaderDatabase(Sqlite::Connection &connection, Sqlite::OpenMode mode, const char *operation)
{
    // Kept open between calls (Sqlite::Connection::openPooled), in WAL with
    // synchronous=NORMAL: a commit is one append to the WAL without an fsync,
    // and the page cache and parsed schema stay warm. A crash of the
    // application loses no commit; a power loss may lose the last ones, never
    // the file's consistency. Whatever copies, replaces or deletes the file
    // closes these connections first (Sqlite::Connection::closePooled). The
    // cache holds a large account's rows, so a big confirmation never spills
    // pages in the middle of its transaction. A confirmation of a whole
    // account rewrites every page of the table: with SQLite's default of
    // 1,000 pages nearly every such commit would also checkpoint (two fsyncs
    // and a copy of each page); at 8,000 (32 MB) a page rewritten by several
    // commits is copied into the file once.
    static const QStringList writerSetup = {
        QStringLiteral("PRAGMA journal_mode=WAL"), QStringLiteral("PRAGMA synchronous=NORMAL"),
        QStringLiteral("PRAGMA wal_autocheckpoint=8000"), QStringLiteral("PRAGMA cache_size=-16000"),
        QStringLiteral("PRAGMA temp_store=MEMORY")};
    static const QStringList readerSetup = {QStringLiteral("PRAGMA cache_size=-16000")};
    const QString path = DatabaseReaderConnect::connectToDatabase();
    if (path.isEmpty() ||
        !connection.openPooled(path, mode, mode == Sqlite::OpenMode::ReadWrite ? writerSetup : readerSetup)) {
        qCWarning(lcReaderDb, "%s: reader database not opened", operation);
        return false;
    }
    return true;
}

// Bound as text; an absent value as NULL.
Sqlite::Value textValue(const QString &text)
{
    return text.isNull() ? Sqlite::Value() : Sqlite::Value(text);
}

// Leading decimal number of a text (blanks and one sign allowed), 0 without one.
double leadingNumber(const QString &text, bool integerOnly)
{
    const QString trimmed = text.trimmed();
    qsizetype end = 0;
    if (end < trimmed.size() && (trimmed.at(end) == QLatin1Char('-') || trimmed.at(end) == QLatin1Char('+')))
        ++end;
    bool point = false;
    for (; end < trimmed.size(); ++end) {
        const QChar c = trimmed.at(end);
        if (c.isDigit() && c.unicode() < 128)
            continue;
        if (c == QLatin1Char('.') && !point && !integerOnly) {
            point = true;
            continue;
        }
        break;
    }
    bool ok = false;
    const double value = trimmed.left(end).toDouble(&ok);
    return ok ? value : 0.0;
}

const QString kInsertSql =
    QStringLiteral("INSERT INTO ProductInformation(Transaction_ID, Login_ID, ProductID, Page_Num, Product_Data_Type, "
                   "Product_Data, CreatedDate, LastModified, Action, isDirty) VALUES(?,?,?,?,?,?,?,?,?,?)");

// Binds the record to the insert and runs it.
bool insertRow(Sqlite::StatementCache &statements, const DataObjectReaderVO &record)
{
    Sqlite::Statement &insert = statements.prepared(kInsertSql);
    int failed = 0;
    const bool done =
        insert.isValid() &&
        insert.bindAll({textValue(record.transactionId), textValue(record.userName.toLower()),
                        textValue(record.content_id), textValue(record.object_id), textValue(record.type_id),
                        textValue(record.strJSON), textValue(record.creationDate), textValue(record.modifyDate),
                        textValue(record.action), textValue(record.isDirty)},
                       &failed) &&
        insert.run();
    if (!done)
        qCWarning(lcReaderDb, "Failed to insert reader object %s: %s", qUtf8Printable(record.transactionId),
                  qUtf8Printable(statements.connection().errorMessage()));
    return done;
}

struct ExistingRows
{
    bool ok = false;
    bool otherOwner = false;
    bool otherProduct = false; // a row of the id is an object of another product than the one named
    bool unsent = false;       // a row of the id still "false"
    int count = 0;
};

const QString kExistingSql =
    QStringLiteral("SELECT Login_ID, isDirty, ProductID FROM ProductInformation WHERE Transaction_ID = ?");

// The rows already stored under the id.
ExistingRows existingRows(Sqlite::StatementCache &statements, const QString &transactionId, const QString &login,
                          const QString &productId)
{
    ExistingRows rows;
    Sqlite::Statement &select = statements.prepared(kExistingSql);
    if (!select.isValid() || !select.bindText(1, transactionId))
        return rows;
    int rc = 0;
    while ((rc = select.step()) == SQLITE_ROW) {
        ++rows.count;
        if (select.text(0) != login)
            rows.otherOwner = true;
        if (select.text(1) == QLatin1String("false"))
            rows.unsent = true;
        if (Validity::isStringValid(productId) && select.text(2) != productId)
            rows.otherProduct = true;
    }
    rows.ok = rc == SQLITE_DONE;
    // No read left open on the connection between rows.
    select.reset();
    return rows;
}

// Why a record may not take the rows of its id.
const char *refusal(const ExistingRows &rows)
{
    if (!rows.ok)
        return "its look-up failed";
    return rows.otherOwner ? "the id is another user's" : "the id is another product's";
}

// Runs the work in a savepoint: kept when it returns true, undone otherwise.
template <typename Work> bool inSavepoint(Sqlite::StatementCache &statements, Work work)
{
    if (!statements.execute(QStringLiteral("SAVEPOINT reader_row")))
        return false;
    const bool kept = work();
    if (!kept)
        statements.execute(QStringLiteral("ROLLBACK TO reader_row"));
    statements.execute(QStringLiteral("RELEASE reader_row"));
    return kept;
}

bool beginWrite(Sqlite::Transaction &transaction, const char *operation)
{
    const Status begun = transaction.begin();
    if (begun)
        return true;
    qCWarning(lcReaderDb, "%s: not begun: %s", operation, qUtf8Printable(begun.message()));
    return false;
}

// False when nothing of the transaction was stored.
bool commitWrite(Sqlite::Transaction &transaction, const char *operation)
{
    const Status committed = transaction.commit();
    if (committed)
        return true;
    qCWarning(lcReaderDb, "%s: not committed: %s", operation, qUtf8Printable(committed.message()));
    return false;
}

// A write SQLite refused because the file went bad while the application ran
// (emptied or overwritten after its first use was judged): the file is kept
// aside now and the ready-made one placed, so that the change is written again
// at once rather than lost with the file at the next start. The user is told,
// once for the file replaced. False when the file is not found damaged (busy,
// locked, a refused commit) or could not be replaced.
bool replaceFileGoneBad(const char *operation)
{
    const QString folder = readerDataFolder();
    if (folder.isEmpty())
        return false;
    const QString path = QDir(folder).filePath(DatabaseReaderConnect::readerDatabaseFileName());
    {
        std::lock_guard lock(copyMutex);
        // A file deleted meanwhile is placed again by the next open.
        if (!QFileInfo::exists(path))
            return false;
        // The failed write's connection has been given back: no connection of
        // ours keeps the file while it is judged and moved.
        Sqlite::Connection::closePooled(path);
        if (DatabaseFileCheck::setAsideIfDamaged(path, kExpectedTables, lcReaderDb(), "reader database") !=
            DatabaseFileCheck::Outcome::SetAside)
            return false;
        checkedFiles.remove(path);
    }
    if (DatabaseReaderConnect::connectToDatabase().isEmpty())
        return false;
    qCWarning(lcReaderDb, "%s: the reader database went bad while in use and was replaced; the write is made again",
              operation);
    MainQueue::async([] {
        KLAlert::displayAlert(SessionState::shared().strAppName(),
                              CustomLocalizedString("ID_READER_DATA_RESET_MESSAGE"),
                              CustomLocalizedString("ID_ALERT_BUTTON_TITLE_OK"));
    });
    return true;
}

// Runs the write; when SQLite failed at it (write sets failed) and the file
// turns out damaged, the write runs once more on the ready-made file.
template <typename Write> void keepingTheChange(const char *operation, Write write)
{
    bool failed = false;
    write(failed);
    if (!failed || !replaceFileGoneBad(operation))
        return;
    failed = false;
    write(failed);
}

} // namespace

void DatabaseReaderConnect::setDataFolderSource(std::function<QString()> source)
{
    {
        std::lock_guard lock(folderMutex);
        folderSource = std::move(source);
    }
    std::lock_guard lock(copyMutex);
    checkedFiles.clear();
}

QString DatabaseReaderConnect::connectToDatabase()
{
    const QString folder = readerDataFolder();
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        return {};
    const QString path = QDir(folder).filePath(readerDatabaseFileName());
    std::lock_guard lock(copyMutex);
    if (QFileInfo::exists(path)) {
        // First use of this file: a damaged one would drop every note and
        // learning record written to it, so it is replaced by the ready-made one.
        switch (DatabaseFileCheck::onFirstUse(path, checkedFiles, kExpectedTables, lcReaderDb(), "reader database")) {
        case DatabaseFileCheck::FirstUse::Use:
            return path;
        case DatabaseFileCheck::FirstUse::Refuse:
            return {};
        case DatabaseFileCheck::FirstUse::Replace:
            break;
        }
    }
    // Journal files of a deleted database would be taken as the new file's own.
    Sqlite::Connection::closePooled(path);
    Sqlite::removeJournalFiles(path);
    QString error;
    const QString source = Bundle::pathForResource(QStringLiteral("0000000000000001"), QStringLiteral("db"));
    QFile in(source);
    if (source.isEmpty()) {
        error = QStringLiteral("The bundle has no ready-made reader database.");
    } else if (!in.open(QIODevice::ReadOnly)) {
        error = in.errorString();
    } else if (const Status written = AtomicFile::write(path, in.readAll()); !written) {
        // Written through a renamed temporary file: never half a database.
        error = written.message();
    }
    if (!error.isEmpty()) {
        qCWarning(lcReaderDb, "Failed to create writable database file with message '%s'.", qUtf8Printable(error));
        return {};
    }
    // Our own copy of the ready-made file needs no check.
    checkedFiles.insert(path);
    return path;
}

DataObjectReaderVO DatabaseReaderConnect::convertAnnotationDicToDataObjectReaderVO(const QJsonObject &object)
{
    DataObjectReaderVO record;
    const std::pair<const char *, QString DataObjectReaderVO::*> keys[] = {
        {"title", &DataObjectReaderVO::title},
        {"visibility_id", &DataObjectReaderVO::visibility},
        {"transactionId", &DataObjectReaderVO::transactionId},
        {"content_id", &DataObjectReaderVO::content_id},
        {"type_id", &DataObjectReaderVO::type_id},
        {"object_id", &DataObjectReaderVO::object_id},
        {"creationDate", &DataObjectReaderVO::creationDate},
        {"modifyDate", &DataObjectReaderVO::modifyDate},
        {"action", &DataObjectReaderVO::action},
        {"data", &DataObjectReaderVO::data},
        {"userName", &DataObjectReaderVO::userName},
        {"coord_x", &DataObjectReaderVO::coord_x},
        {"coord_y", &DataObjectReaderVO::coord_y},
        {"body_text", &DataObjectReaderVO::body_text},
        {"tenant", &DataObjectReaderVO::tenant},
        {"index", &DataObjectReaderVO::index},
        {"pageTitle", &DataObjectReaderVO::pageTitle},
        {"href", &DataObjectReaderVO::href},
        {"date", &DataObjectReaderVO::date},
        {"style", &DataObjectReaderVO::style},
        {"color", &DataObjectReaderVO::color},
        {"path", &DataObjectReaderVO::path},
        {"type", &DataObjectReaderVO::tinCanType},
        {"cfi", &DataObjectReaderVO::cfi},
        {"isDirty", &DataObjectReaderVO::isDirty},
    };
    for (const auto &[key, field] : keys) {
        const QString name = QLatin1String(key);
        if (object.contains(name))
            record.*field = ReaderObjectText::textForm(object.value(name));
    }
    record.strJSON = ReaderObjectText::compactJson(object);
    return record;
}

std::optional<QJsonDocument> DatabaseReaderConnect::convertDataObjectReaderVOToAnnotationDic(const QString &text)
{
    if (text.isNull())
        return std::nullopt;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || document.isNull())
        return std::nullopt;
    return document;
}

int DatabaseReaderConnect::insertDataToProductInformationTable(const QList<DataObjectReaderVO> &records)
{
    const QString login = signedInLogin();
    int stored = 0;
    keepingTheChange("insertDataToProductInformationTable", [&](bool &failed) {
        stored = 0;
        Sqlite::Connection connection;
        failed = true;
        if (!openReaderDatabase(connection, Sqlite::OpenMode::ReadWrite, "insertDataToProductInformationTable"))
            return;
        Sqlite::Transaction transaction(connection);
        if (!beginWrite(transaction, "insertDataToProductInformationTable"))
            return;
        failed = false;
        // Each statement prepared once for the whole list.
        Sqlite::StatementCache statements(connection);
        for (const DataObjectReaderVO &record : records) {
            if (!Validity::isStringValid(record.transactionId))
                continue;
            if (!ownedBySignedInUser(record.userName, login)) {
                qCWarning(lcReaderDb, "Reader object %s not stored: not the signed-in user's",
                          qUtf8Printable(record.transactionId));
                continue;
            }
            const ExistingRows rows = existingRows(statements, record.transactionId, login, record.content_id);
            if (!rows.ok || rows.otherOwner || rows.otherProduct) {
                qCWarning(lcReaderDb, "Reader object %s not stored: %s", qUtf8Printable(record.transactionId),
                          refusal(rows));
                failed = failed || !rows.ok;
                continue;
            }
            if (rows.unsent && record.isDirty == QLatin1String("true")) {
                qCInfo(lcReaderDb, "Reader object %s kept: a local change is not yet sent",
                       qUtf8Printable(record.transactionId));
                continue;
            }
            const bool done = inSavepoint(statements, [&] {
                Sqlite::Statement &remove = statements.prepared(
                    QStringLiteral("DELETE FROM ProductInformation WHERE Transaction_ID = ? AND Login_ID = ?"));
                return remove.isValid() && remove.bindAll(QStringList{record.transactionId, login}) && remove.run() &&
                       insertRow(statements, record);
            });
            if (done)
                ++stored;
            else
                failed = true;
        }
        if (!commitWrite(transaction, "insertDataToProductInformationTable")) {
            stored = 0;
            failed = true;
        }
    });
    qCInfo(lcReaderDb, "Stored %d of %lld reader objects", stored, qlonglong(records.size()));
    return stored;
}

void DatabaseReaderConnect::updateDataToProductInformationTable(const QList<DataObjectReaderVO> &records)
{
    const QString login = signedInLogin();
    if (login.isEmpty())
        return;
    keepingTheChange("updateDataToProductInformationTable", [&](bool &failed) {
        Sqlite::Connection connection;
        failed = true;
        if (!openReaderDatabase(connection, Sqlite::OpenMode::ReadWrite, "updateDataToProductInformationTable"))
            return;
        Sqlite::Transaction transaction(connection);
        if (!beginWrite(transaction, "updateDataToProductInformationTable"))
            return;
        Sqlite::Statement update =
            connection.prepare(QStringLiteral("UPDATE ProductInformation SET isDirty = 'true' "
                                              "WHERE Transaction_ID = ? AND Login_ID = ? AND Product_Data = ?"));
        if (!update.isValid()) {
            qCWarning(lcReaderDb, "Failed to confirm reader objects: %s", qUtf8Printable(connection.errorMessage()));
            return;
        }
        failed = false;
        int confirmed = 0;
        for (const DataObjectReaderVO &record : records) {
            update.reset();
            if (!update.bindAll({textValue(record.transactionId), login, textValue(record.strJSON)}) || !update.run()) {
                qCWarning(lcReaderDb, "Failed to confirm reader object %s: %s", qUtf8Printable(record.transactionId),
                          qUtf8Printable(connection.errorMessage()));
                failed = true;
                continue;
            }
            confirmed += connection.changes();
        }
        update.finalize();
        if (!commitWrite(transaction, "updateDataToProductInformationTable")) {
            confirmed = 0;
            failed = true;
        }
        qCInfo(lcReaderDb, "Confirmed %d rows for %lld reader objects", confirmed, qlonglong(records.size()));
    });
}

void DatabaseReaderConnect::updateAnnotationDataToProductInformationTable(const DataObjectReaderVO &record)
{
    const QString login = signedInLogin();
    if (!ownedBySignedInUser(record.userName, login)) {
        qCWarning(lcReaderDb, "Reader object %s not updated: not the signed-in user's",
                  qUtf8Printable(record.transactionId));
        return;
    }
    keepingTheChange("updateAnnotationDataToProductInformationTable", [&](bool &failed) {
        Sqlite::Connection connection;
        failed = true;
        if (!openReaderDatabase(connection, Sqlite::OpenMode::ReadWrite,
                                "updateAnnotationDataToProductInformationTable"))
            return;
        Sqlite::Transaction transaction(connection);
        if (!beginWrite(transaction, "updateAnnotationDataToProductInformationTable"))
            return;
        Sqlite::StatementCache statements(connection);
        const ExistingRows rows = existingRows(statements, record.transactionId, login, record.content_id);
        if (!rows.ok || rows.otherOwner || rows.otherProduct) {
            qCWarning(lcReaderDb, "Reader object %s not updated: %s", qUtf8Printable(record.transactionId),
                      refusal(rows));
            failed = !rows.ok;
            return;
        }
        if (rows.count > 0) {
            Sqlite::Statement update = connection.prepare(
                QStringLiteral("UPDATE ProductInformation SET Product_Data = ?, LastModified = ?, Action = ?, "
                               "isDirty = ? WHERE Transaction_ID = ? AND Login_ID = ?"));
            const auto form = [](const QString &text) { return text.isNull() ? QStringLiteral("(null)") : text; };
            if (!update.isValid() ||
                !update.bindAll(QStringList{form(record.strJSON), form(record.modifyDate), form(record.action),
                                            form(record.isDirty), record.transactionId, login}) ||
                !update.run()) {
                qCWarning(lcReaderDb, "Failed to update reader object %s: %s", qUtf8Printable(record.transactionId),
                          qUtf8Printable(connection.errorMessage()));
                return;
            }
        } else if (!Validity::isStringValid(record.transactionId)) {
            failed = false;
            return;
        } else if (!insertRow(statements, record)) {
            return;
        }
        failed = !commitWrite(transaction, "updateAnnotationDataToProductInformationTable");
    });
}

void DatabaseReaderConnect::deleteDataFromProductInformationTable(const DataObjectReaderVO &record)
{
    keepingTheChange("deleteDataFromProductInformationTable", [&](bool &failed) {
        Sqlite::Connection connection;
        failed = true;
        if (!openReaderDatabase(connection, Sqlite::OpenMode::ReadWrite, "deleteDataFromProductInformationTable"))
            return;
        Sqlite::Statement statement = connection.prepare(
            QStringLiteral("DELETE FROM ProductInformation WHERE Login_ID = ? AND ProductID = ? AND isDirty = 'true'"));
        if (!statement.isValid() ||
            !statement.bindAll({textValue(record.userName.toLower()), textValue(record.content_id)}) ||
            !statement.run()) {
            qCWarning(lcReaderDb, "Failed to delete confirmed reader rows of product %s: %s",
                      qUtf8Printable(record.content_id), qUtf8Printable(connection.errorMessage()));
            return;
        }
        failed = false;
        qCInfo(lcReaderDb, "Deleted %d confirmed reader rows of product %s", connection.changes(),
               qUtf8Printable(record.content_id));
    });
}

QStringList DatabaseReaderConnect::getDataFromProductInformationTable(const QString &userName, const QString &productId,
                                                                      const QString &typeId)
{
    const QString login = signedInLogin();
    if (!ownedBySignedInUser(userName, login))
        return {};
    Sqlite::Connection connection;
    if (!openReaderDatabase(connection, Sqlite::OpenMode::ReadOnly, "getDataFromProductInformationTable"))
        return {};
    Sqlite::Statement select = connection.prepare(
        QStringLiteral("SELECT Product_Data FROM ProductInformation WHERE Login_ID = ? AND ProductID = ? "
                       "AND (Product_Data_Type = ? OR Product_Data_Type = ?)"));
    // The kind as an integer and with one decimal, both in the C locale.
    const QString whole = QString::number(qint64(leadingNumber(typeId, true)));
    const QString oneDecimal = QString::number(leadingNumber(typeId, false), 'f', 1);
    QStringList texts;
    if (!select.isValid() || !select.bindAll({login, textValue(productId), whole, oneDecimal})) {
        qCWarning(lcReaderDb, "Failed to read reader objects: %s", qUtf8Printable(connection.errorMessage()));
        return texts;
    }
    while (select.next()) {
        if (!select.isNull(0))
            texts << select.text(0);
    }
    return texts;
}

QMap<QString, QStringList> DatabaseReaderConnect::getUnsyncedDataFromProductInformationTable()
{
    QMap<QString, QStringList> unsent;
    const QString login = signedInLogin();
    if (login.isEmpty())
        return unsent;
    Sqlite::Connection connection;
    if (!openReaderDatabase(connection, Sqlite::OpenMode::ReadOnly, "getUnsyncedDataFromProductInformationTable"))
        return unsent;
    Sqlite::Statement select;
    for (int attempt = 0; attempt < kPrepareAttempts && !select.isValid(); ++attempt)
        select = connection.prepare(QStringLiteral(
            "SELECT ProductID, Product_Data FROM ProductInformation WHERE isDirty = 'false' AND Login_ID = ?"));
    if (!select.bindText(1, login)) {
        qCWarning(lcReaderDb, "Failed to read unsent reader objects: %s", qUtf8Printable(connection.errorMessage()));
        return unsent;
    }
    while (select.next()) {
        const QString productId = select.text(0);
        if (select.isNull(1) || !Validity::isStringValid(productId))
            continue;
        unsent[productId] << select.text(1);
    }
    return unsent;
}

void DatabaseReaderConnect::insertDataToProductTinCanInformationTable(const QStringList &values)
{
    if (values.size() < 3) {
        qCWarning(lcReaderDb, "Learning record not queued: %lld values", qlonglong(values.size()));
        return;
    }
    qCInfo(lcReaderDb, "Learning record %s to be queued", qUtf8Printable(values.at(0)));
    keepingTheChange("insertDataToProductTinCanInformationTable", [&](bool &failed) {
        Sqlite::Connection connection;
        failed = true;
        if (!openReaderDatabase(connection, Sqlite::OpenMode::ReadWrite, "insertDataToProductTinCanInformationTable"))
            return;
        Sqlite::Statement insert = connection.prepare(QStringLiteral(
            "INSERT INTO ProductTinCanInformation (TinCanType, Transaction_ID, TinCanObject) VALUES (?, ?, ?)"));
        if (!insert.isValid() ||
            !insert.bindAll({textValue(values.at(2)), textValue(values.at(0)), textValue(values.at(1))}) ||
            !insert.run()) {
            qCWarning(lcReaderDb, "Learning record %s not queued: %s", qUtf8Printable(values.at(0)),
                      qUtf8Printable(connection.errorMessage()));
            return;
        }
        failed = false;
        qCInfo(lcReaderDb, "ProductTinCanInformation Table Record Inserted");
    });
}

QStringList DatabaseReaderConnect::getDataFromProductTinCanInformationTable()
{
    QStringList statements;
    Sqlite::Connection connection;
    if (!openReaderDatabase(connection, Sqlite::OpenMode::ReadOnly, "getDataFromProductTinCanInformationTable"))
        return statements;
    Sqlite::Statement select = connection.prepare(QStringLiteral("SELECT TinCanObject FROM ProductTinCanInformation"));
    while (select.next())
        statements << (select.isNull(0) ? DataObjectReaderVO::empty() : select.text(0));
    return statements;
}

QueuedStatements DatabaseReaderConnect::getQueuedStatementsFromProductTinCanInformationTable()
{
    QueuedStatements rows;
    Sqlite::Connection connection;
    if (!openReaderDatabase(connection, Sqlite::OpenMode::ReadOnly,
                            "getQueuedStatementsFromProductTinCanInformationTable"))
        return rows;
    Sqlite::Statement select =
        connection.prepare(QStringLiteral("SELECT Transaction_ID, TinCanObject FROM ProductTinCanInformation"));
    while (select.next()) {
        rows.append({select.isNull(0) ? DataObjectReaderVO::empty() : select.text(0),
                     select.isNull(1) ? DataObjectReaderVO::empty() : select.text(1)});
    }
    return rows;
}

void DatabaseReaderConnect::deleteDataToProductTinCanInformationTable(const DataObjectReaderVO &record)
{
    deleteDataToProductTinCanInformationTable(QStringList{record.transactionId});
}

void DatabaseReaderConnect::deleteDataToProductTinCanInformationTable(const QStringList &transactionIds)
{
    if (transactionIds.isEmpty())
        return;
    // One commit for the lot: a commit per row (journal and syncs) costs more
    // than sending the statement did.
    keepingTheChange("deleteDataToProductTinCanInformationTable", [&](bool &failed) {
        Sqlite::Connection connection;
        failed = true;
        if (!openReaderDatabase(connection, Sqlite::OpenMode::ReadWrite, "deleteDataToProductTinCanInformationTable"))
            return;
        Sqlite::Transaction transaction(connection);
        if (!beginWrite(transaction, "deleteDataToProductTinCanInformationTable"))
            return;
        Sqlite::Statement remove =
            connection.prepare(QStringLiteral("DELETE FROM ProductTinCanInformation WHERE Transaction_ID = ?"));
        if (!remove.isValid()) {
            qCWarning(lcReaderDb, "Failed to delete learning records: %s", qUtf8Printable(connection.errorMessage()));
            return;
        }
        failed = false;
        int deleted = 0;
        for (const QString &id : transactionIds) {
            remove.reset();
            if (!remove.bind(1, textValue(id)) || !remove.run()) {
                qCWarning(lcReaderDb, "Failed to delete learning record %s: %s", qUtf8Printable(id),
                          qUtf8Printable(connection.errorMessage()));
                failed = true;
                continue;
            }
            deleted += connection.changes();
        }
        remove.finalize();
        if (!commitWrite(transaction, "deleteDataToProductTinCanInformationTable")) {
            deleted = 0;
            failed = true;
        }
        qCInfo(lcReaderDb, "Deleted %d queued learning records of %lld ids", deleted, qlonglong(transactionIds.size()));
    });
}

QStringList DatabaseReaderConnect::getRecordFromProductTinCanInformationTable(const DataObjectReaderVO &record)
{
    QStringList pairs;
    Sqlite::Connection connection;
    if (!openReaderDatabase(connection, Sqlite::OpenMode::ReadOnly, "getRecordFromProductTinCanInformationTable"))
        return pairs;
    Sqlite::Statement select = connection.prepare(
        QStringLiteral("SELECT TinCanType, Transaction_ID FROM ProductTinCanInformation WHERE Transaction_ID = ?"));
    if (!select.bind(1, textValue(record.transactionId)))
        return pairs;
    while (select.next()) {
        pairs << (select.isNull(0) ? DataObjectReaderVO::empty() : select.text(0))
              << (select.isNull(1) ? DataObjectReaderVO::empty() : select.text(1));
    }
    return pairs;
}
