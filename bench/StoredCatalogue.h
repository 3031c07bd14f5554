#pragma once

// What a sign-in's merge stores of a catalogue reply, against what it was
// given: a run that stored less would report a faster time, so the benchmarks
// of the sign-in and the catalogue end in an error on a short count.

#include "core/productdb/DatabaseConnect.h"
#include "core/state/DataFolders.h"
#include "core/util/ValueText.h"

#include <QDir>
#include <QSet>
#include <QString>
#include <QVariantMap>

namespace StoredCatalogue {

// Both picture files of the products in the data folder.
inline QStringList pictureFiles()
{
    return QDir(DataFolders::shared().dataDownloadPath())
        .entryList({QStringLiteral("*_GRID_THUMBNAIL.png"), QStringLiteral("*_LIST_THUMBNAIL.png")}, QDir::Files);
}

struct Counts
{
    qsizetype rows = 0;
    qsizetype pictures = 0;
};

// A row per product of the reply, and both pictures of every one that is no folder.
inline Counts expectedOf(const QVariantMap &reply)
{
    QSet<QString> products, folders;
    for (const QVariant &element : reply.value(QStringLiteral("productdetail")).toList()) {
        const QVariantMap entry = element.toMap();
        const QString id = ValueText::textForm(entry.value(QStringLiteral("productId")));
        products.insert(id);
        if (ValueText::truth(entry.value(QStringLiteral("folder"))))
            folders.insert(id);
    }
    return {products.size(), 2 * (products.size() - folders.size())};
}

inline Counts stored()
{
    return {DatabaseConnect::getProductIDFromProductTable().value_or(QStringList()).size(), pictureFiles().size()};
}

// Empty when what was stored is the whole reply of at least `least` products;
// else what is short, for SkipWithError.
inline std::string shortfall(const Counts &stored, const Counts &expected, qsizetype least)
{
    if (expected.rows >= least && stored.rows == expected.rows && stored.pictures == expected.pictures)
        return {};
    return QStringLiteral("stored %1 of %2 rows (at least %3 expected) and %4 of %5 pictures")
        .arg(stored.rows)
        .arg(expected.rows)
        .arg(least)
        .arg(stored.pictures)
        .arg(expected.pictures)
        .toStdString();
}

} // namespace StoredCatalogue
