#pragma once

#include <QString>

#include <functional>

// An annotation of the reader database; a new one has every field empty.
struct DataObjectReaderVO
{
    QString userName;   // the owner's user name
    QString content_id; // the product id
};

// The reader database ("0000000000000001.db" in the reader data folder): a
// plain SQLite file the reader owns.
// Stand-in until the reader database: only the delete of confirmed rows; this
// side never makes the file.
class DatabaseReaderConnect
{
public:
    // Where the reader data folder is: asked afresh by every call, so a
    // folder set later is followed. The composition root hands it in at
    // start-up; without it there is no reader database.
    static void setDataFolderSource(std::function<QString()> source);
    static QString readerDatabaseFileName() { return QStringLiteral("0000000000000001.db"); }
    // Deletes the ProductInformation rows of the user (Login_ID, the user
    // name in lower case) and the product (ProductID) that the server has
    // confirmed (isDirty 'true'); local changes not yet sent stay. No file,
    // no table or a failed statement: logged, nothing changes. Reader
    // database queue.
    static void deleteDataFromProductInformationTable(const DataObjectReaderVO &data);
};
