#include "core/readerdb/DatabaseReaderConnect.h"

#include "core/readerdb/ReaderDbLog.h"
#include "platform/Sqlite.h"

#include <QDir>
#include <QFileInfo>

#include <mutex>

namespace {

std::mutex folderMutex;
std::function<QString()> folderSource;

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

} // namespace

void DatabaseReaderConnect::setDataFolderSource(std::function<QString()> source)
{
    std::lock_guard lock(folderMutex);
    folderSource = std::move(source);
}

void DatabaseReaderConnect::deleteDataFromProductInformationTable(const DataObjectReaderVO &data)
{
    const QString folder = readerDataFolder();
    if (folder.isEmpty()) {
        qCWarning(lcReaderDb) << "No reader data folder: reader data of product" << data.content_id << "kept";
        return;
    }
    const QString path = QDir(folder).filePath(readerDatabaseFileName());
    const QFileInfo file(path);
    if (!file.isFile()) {
        qCInfo(lcReaderDb) << "No reader database: reader data of product" << data.content_id << "kept";
        return;
    }
    Sqlite::Connection db;
    // open() never makes the file.
    if (!db.open(path, Sqlite::OpenMode::ReadWrite)) {
        qCWarning(lcReaderDb) << "Reader database not opened:" << db.errorMessage();
        return;
    }
    Sqlite::Statement statement = db.prepare(
        QStringLiteral("DELETE FROM ProductInformation WHERE Login_ID = ? AND ProductID = ? AND isDirty = 'true'"));
    if (!statement.isValid()) {
        qCWarning(lcReaderDb) << "Reader data not deleted:" << db.errorMessage();
        return;
    }
    if (!statement.bindAll(QStringList{data.userName.toLower(), data.content_id}) || !statement.run()) {
        qCWarning(lcReaderDb) << "Reader data not deleted:" << db.errorMessage();
        return;
    }
    qCInfo(lcReaderDb) << "Deleted" << db.changes() << "confirmed reader rows of product" << data.content_id;
}
