#pragma once

#include "core/productdb/DatabaseConnect.h"
#include "core/state/DataFolders.h"
#include "platform/Sqlite.h"
#include "support/TestSupport.h"

#include <QFile>
#include <QStringList>
#include <QVariantMap>

#include <gtest/gtest.h>

#include <ostream>

inline void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}
inline void PrintTo(const QStringList &list, std::ostream *os)
{
    *os << '[' << list.join(QLatin1Char(',')).toStdString() << ']';
}
inline void PrintTo(const QVariant &value, std::ostream *os)
{
    *os << value.toString().toStdString();
}

// A fresh data folder with the ready-made database copied in. The fixture's
// own seeding and reading run on the test's thread, each under an allowance:
// what the code under test does on the main thread still fails the test.
// (raw() opens under one; a caller that prepares or runs on the connection
// holds its own.)
class ProductDbFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TestSupport::resetAppState();
        ASSERT_TRUE(DataFolders::shared().setDirectoryPathForDownloadedData());
        const Sqlite::MainThreadAllowance onTestThread;
        dbPath = DatabaseConnect::connectToDatabase();
        ASSERT_FALSE(dbPath.isEmpty());
    }
    void TearDown() override
    {
        Sqlite::setBusyObserverForTesting({});
        Sqlite::setCommitVetoForTesting({});
        Sqlite::setOpenObserverForTesting({});
    }

    static QVariantMap product(const QString &id, const QVariantMap &overrides = {})
    {
        QVariantMap record{{QStringLiteral("productId"), id},
                           {QStringLiteral("productType"), QStringLiteral("ebook")},
                           {QStringLiteral("title"), QString(QStringLiteral("Title ") + id)},
                           {QStringLiteral("author"), QStringLiteral("Author")},
                           {QStringLiteral("isbn13"), QStringLiteral("978")},
                           {QStringLiteral("description"), QString(QLatin1String(""))},
                           {QStringLiteral("keywords"), QString(QLatin1String(""))},
                           {QStringLiteral("readerThemeId"), QString(QLatin1String(""))},
                           {QStringLiteral("isProductDownloaded"), QStringLiteral("false")},
                           {QStringLiteral("isArchived"), QStringLiteral("false")},
                           {QStringLiteral("isProductExtracted"), QStringLiteral("false")},
                           {QStringLiteral("isAvlToTeachers"), QStringLiteral("0")},
                           {QStringLiteral("parent"), QString(QLatin1String(""))},
                           {QStringLiteral("folder"), QStringLiteral("false")}};
        for (auto it = overrides.constBegin(); it != overrides.constEnd(); ++it)
            record.insert(it.key(), it.value());
        return record;
    }

    static bool store(const QString &id, const QVariantMap &overrides = {}, const QVariantMap &facets = {})
    {
        return storeRecord(product(id, overrides), id, facets);
    }
    // One product through the catalogue's batch write: true when it was committed.
    static bool storeRecord(const QVariantMap &record, const QString &id, const QVariantMap &facets = {})
    {
        const Sqlite::MainThreadAllowance onTestThread;
        return DatabaseConnect::insertOrUpdateCatalogueProducts({{record, id, facets}}).value(0);
    }
    // The products stored in one batch, each joining the collection at the time when: true when all were.
    static bool storeInCollection(const QStringList &ids, const QString &collection, const QString &when)
    {
        QList<DatabaseConnect::CatalogueProductWrite> writes;
        for (const QString &id : ids)
            writes.append({product(id),
                           id,
                           {},
                           {{QStringLiteral("collectionName"), collection}, {QStringLiteral("lastUpdated"), when}}});
        const Sqlite::MainThreadAllowance onTestThread;
        return !DatabaseConnect::insertOrUpdateCatalogueProducts(writes).contains(false);
    }

    // Direct access for checks and setups the operations do not offer.
    Sqlite::Connection raw()
    {
        const Sqlite::MainThreadAllowance onTestThread;
        Sqlite::Connection c;
        c.open(dbPath, Sqlite::OpenMode::ReadWrite);
        return c;
    }
    int scalar(const QString &sql, const QStringList &values = {})
    {
        const Sqlite::MainThreadAllowance onTestThread;
        Sqlite::Connection c = raw();
        Sqlite::Statement s = c.prepare(sql);
        if (!s.isValid() || !s.bindAll(values) || !s.next())
            return -1;
        return s.intValue(0);
    }
    QString textValue(const QString &sql, const QStringList &values = {})
    {
        const Sqlite::MainThreadAllowance onTestThread;
        Sqlite::Connection c = raw();
        Sqlite::Statement s = c.prepare(sql);
        if (!s.isValid() || !s.bindAll(values) || !s.next())
            return QStringLiteral("<none>");
        return s.isNull(0) ? QStringLiteral("<NULL>") : s.text(0);
    }

    QString dbPath;
};

// The product database's own tests: the layer runs on the test's thread, as
// it does on the database queue.
class ProductDbTest : public ProductDbFixture
{
    const Sqlite::MainThreadAllowance m_onTestThread;
};
