#pragma once

#include "core/readerdb/DataObjectReaderVO.h"
#include "core/readerdb/QueuedStatement.h"

#include <QJsonDocument>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// The reader database ("0000000000000001.db" in the reader data folder): a
// plain SQLite file the application owns, placed from the bundle's ready-made
// one when missing. Class-level operations only; each opens and closes its
// own connection (5-s busy timeout) and binds every value. The closed
// connection stays open underneath for the next call, in WAL mode (see
// Sqlite::Connection::openPooled): recent commits may live in the "-wal" file
// beside it, so whatever copies, replaces or deletes the file first
// checkpoints it and calls Sqlite::Connection::closePooled. Reader database
// queue only (the start-up migration excepted). Failures are logged (ids and
// counts, never an object's text) and give an empty result. A write that fails
// on a file gone bad since its first use (emptied, overwritten) sets it aside
// as "<name>.damaged", places the ready-made file, is made again there, and
// the user is told once for the file replaced.
//
// Reader objects belong to the signed-in user (SessionState::strUserName, in
// lower case as Login_ID): a record or query naming another user, or any
// call while nobody is signed in, stores and reads nothing.
class DatabaseReaderConnect
{
public:
    // Where the reader data folder is: asked afresh by every call, so a
    // folder set later is followed. The composition root hands it in at
    // start-up; without it there is no reader database.
    static void setDataFolderSource(std::function<QString()> source);
    static QString readerDatabaseFileName() { return QStringLiteral("0000000000000001.db"); }
    // The reader database's path, the ready-made file copied there first when
    // none is; empty when there is no folder or the copy failed (logged). At
    // its first use the file is judged: a damaged one is kept as
    // "<name>.damaged" and replaced.
    static QString connectToDatabase();

    // --- record conversions ----------------------------------------------------------------------------
    // A record from a server object: the known keys' text forms (a key holding
    // null gives "(null)"), strJSON the whole object.
    static DataObjectReaderVO convertAnnotationDicToDataObjectReaderVO(const QJsonObject &object);
    // The parsed JSON text (an object or an array at the top); nothing for an
    // absent text or one that does not parse.
    static std::optional<QJsonDocument> convertDataObjectReaderVOToAnnotationDic(const QString &text);

    // --- ProductInformation: reader objects -------------------------------------------------------
    // Stores each record with a valid transactionId as the one row of that id
    // (Login_ID lower-cased). A server copy (isDirty "true") never replaces a
    // local unsent row; otherwise the row is replaced. A row of that id owned
    // by another user or of another product than the record names, or a
    // failed look-up, leaves it out (an object never moves to another book).
    // The number of records stored: none when the commit failed.
    static int insertDataToProductInformationTable(const QList<DataObjectReaderVO> &records);
    // Acknowledgement: marks the user's row of each transactionId confirmed
    // ("true") while its Product_Data is still the record's strJSON (the text
    // that was pushed), so an edit made meanwhile stays unsent.
    static void updateDataToProductInformationTable(const QList<DataObjectReaderVO> &records);
    // The page's update: the user's row of the id takes strJSON, modifyDate,
    // action and isDirty (its owner columns stay); with no row of that id the
    // record is inserted whole. A row of another user or of another product
    // than the record names, or a failed look-up, writes nothing.
    static void updateAnnotationDataToProductInformationTable(const DataObjectReaderVO &record);
    // Deletes the confirmed rows (isDirty "true") of the record's user (lower
    // case) and product; unsent ones stay.
    static void deleteDataFromProductInformationTable(const DataObjectReaderVO &record);
    // Product_Data of the user's rows of the product whose kind is the type
    // id's integer ("3") or its one-decimal form ("3.0").
    static QStringList getDataFromProductInformationTable(const QString &userName, const QString &productId,
                                                          const QString &typeId);
    // The signed-in user's unsent Product_Data texts by product id (rows with
    // no valid product id left out).
    static QMap<QString, QStringList> getUnsyncedDataFromProductInformationTable();

    // --- ProductTinCanInformation: queued learning-record statements --------------------------------
    // [transaction id, statement JSON text, statement kind].
    static void insertDataToProductTinCanInformationTable(const QStringList &values);
    // TinCanObject of every row, in table order ("" for a NULL one).
    static QStringList getDataFromProductTinCanInformationTable();
    // Every row as its Transaction_ID and TinCanObject, in table order (a
    // NULL one as "").
    static QueuedStatements getQueuedStatementsFromProductTinCanInformationTable();
    // Deletes every row of the record's transactionId.
    static void deleteDataToProductTinCanInformationTable(const DataObjectReaderVO &record);
    // Deletes every row of each transaction id, all in one transaction.
    static void deleteDataToProductTinCanInformationTable(const QStringList &transactionIds);
    // [kind, id, kind, id, …] of the rows of the record's transactionId.
    static QStringList getRecordFromProductTinCanInformationTable(const DataObjectReaderVO &record);
};
