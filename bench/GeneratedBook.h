#pragma once

// A generated book for the reader's benchmarks: its table ("book.json") and
// pages of about 3 KB each ("pages/p<N>.html"); the engine reads the table and
// page 1 only.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>

namespace GeneratedBook {

inline bool writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Writes the table and pages into folder (what else it holds stays); false when a file could not be written.
inline bool write(const QString &folder, const QByteArray &title, int pages)
{
    QByteArray table = "{\"title\": \"" + title + "\", \"pages\": [";
    for (int i = 1; i <= pages; ++i) {
        const QByteArray name = "pages/p" + QByteArray::number(i) + ".html";
        table += (i > 1 ? ", \"" : "\"") + name + "\"";
        QByteArray body = "<html><body><h2>Page " + QByteArray::number(i) + "</h2>";
        for (int p = 0; p < 6; ++p)
            body += "<p>" + QByteArray(480, char('a' + (i + p) % 26)) + "</p>";
        if (!writeFile(folder + QLatin1Char('/') + QString::fromLatin1(name), body + "</body></html>"))
            return false;
    }
    return writeFile(folder + QStringLiteral("/book.json"), table + "]}");
}

} // namespace GeneratedBook
