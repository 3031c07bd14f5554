/*
 * Holds the message texts of one language and answers lookups by key. selectTable() merges the
 * language's JSON files into a new table and swaps a shared pointer under a mutex; lookups copy
 * that pointer and then read without the lock. With no table selected, they return the alternate
 * or the key.
 */
#include "core/util/LocalizedStrings.h"

#include "core/util/UtilLog.h"
#include "platform/Bundle.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>

#include <memory>
#include <mutex>

namespace {

struct Table
{
    QString code;
    QHash<QString, QString> texts;
};

// Lookups come from every queue; the table is swapped whole, never changed.
std::mutex tableMutex;
std::shared_ptr<const Table> selectedTable;

std::shared_ptr<const Table> currentTable()
{
    std::lock_guard lock(tableMutex);
    // The copy keeps the table alive for its reader while selectTable() puts another in place.
    return selectedTable;
}

// Null means that the code was refused or has no folder. A folder whose files are all skipped
// still yields an empty table, so selectTable() does not turn to English then.
std::shared_ptr<const Table> loadTable(const QString &code)
{
    if (code.isEmpty() || code.contains(QLatin1Char('/')) || code.contains(QLatin1String("..")))
        return nullptr;
    const QString folder = Bundle::pathForResource(QStringLiteral("lproj/") + code, QStringLiteral("lproj"));
    if (folder.isEmpty())
        return nullptr;
    auto table = std::make_shared<Table>();
    table->code = code;
    const QDir dir(folder);
    // Files are read in name order, and a key found twice keeps the text of the later file.
    const QStringList files = dir.entryList({QStringLiteral("*.json")}, QDir::Files, QDir::Name);
    for (const QString &name : files) {
        QFile file(dir.filePath(name));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        QJsonParseError error{};
        const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &error);
        if (error.error != QJsonParseError::NoError || !doc.isObject()) {
            qCWarning(lcUtil) << "string table" << name << "of" << code << "is damaged:" << error.errorString();
            continue;
        }
        const QJsonObject object = doc.object();
        for (auto it = object.begin(); it != object.end(); ++it)
            table->texts.insert(it.key(), it.value().toString());
    }
    return table;
}

} // namespace

namespace LocalizedStrings {

void selectTable(const QString &code)
{
    // Files are read before the lock is taken, so lookups go on with the old table meanwhile.
    std::shared_ptr<const Table> table = loadTable(code);
    if (!table) {
        qCWarning(lcUtil) << "no string table for language" << code << "- using English";
        table = loadTable(QStringLiteral("en"));
    }
    std::lock_guard lock(tableMutex);
    // Null is stored when the English table cannot be loaded either.
    selectedTable = std::move(table);
}

QString selectedCode()
{
    const auto table = currentTable();
    return table ? table->code : QString();
}

QString lookup(const QString &key, const QString &alternate)
{
    const auto table = currentTable();
    if (table) {
        const auto it = table->texts.constFind(key);
        if (it != table->texts.constEnd())
            return *it;
    }
    return alternate.isEmpty() ? key : alternate;
}

} // namespace LocalizedStrings

QString CustomLocalizedString(const QString &key, const QString &alternate)
{
    return LocalizedStrings::lookup(key, alternate);
}
