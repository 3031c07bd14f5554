#pragma once

#include "platform/Sqlite.h"

#include <QString>

#include <functional>
#include <optional>

// One migration run at start-up, before any screen or queue uses a database:
// brings the product database ("Dodizi.sqlite"), the reader database
// ("0000000000000001.db") and the annotation-files database
// ("AnnotationFilesData.db") to the application's schema version, in that
// order. Each present file is checkpointed and copied to "<name>_copy.<ext>";
// an older copy gets its version steps and stamp in one transaction and, once
// committed, replaces the live file. A failure rolls the copy back, leaves the
// live file as it was and ends the run; a newer file raises the reinstall
// alert and is left alone. When a database was older, the user is signed out
// for the update at the end. Before any of it, the product and reader
// databases are judged: a damaged one is kept as "<name>.damaged" and the
// ready-made one takes its place, without a sign-out; each replaced database
// is told to the user once. A replaced product database also loses the
// shelf's synchronisation marks (the product pictures, the last
// synchronisation's time), so that the synchronisation this start makes
// stores every assigned product again.
class AppUpgrade
{
public:
    AppUpgrade();

    // Synchronous, main thread.
    void updateDatabaseSchema();

    // The application's schema version ("2.00.0").
    static qint64 applicationSchemaVersion();

    bool copyDatabaseDodizi();
    bool copyDatabaseJavaScript();
    bool copyDatabaseAnnotationFilesData();
    // The step operations: false only when a step failed (or the
    // annotation-files database is absent).
    bool updateDatabaseDodizi(qint64 version);
    bool updateDatabaseJavaScript(qint64 version);
    bool updateDatabaseAnnotationFilesData(qint64 version);

    // "PRAGMA user_version" of the connection; 0 when it cannot be read.
    static qint64 queryDatabaseVersion(Sqlite::Connection &connection);

    QString dodiziDBFilePath;
    QString javaScriptDBFilePath;
    QString annotationDBFilePath;
    bool logoutUser = false;
    bool isOperationSuccessful = false;
    bool shouldRequireAppUpgrade = false;
    bool isDelayRequired = false;
    // The reader or the product database was damaged and replaced in this run.
    bool readerDataReset = false;
    bool productDataReset = false;

    // The sign-out for an update; DodiziManager::logOutUserWithUpgrade unless
    // a test records it.
    std::function<void(bool upgrade)> logOutUserWithUpgrade;

private:
    static std::optional<qint64> readDatabaseVersion(Sqlite::Connection &connection);
    enum class Database { Product, Reader, AnnotationFiles };
    bool copyDatabase(Database database);
    bool updateDatabase(Database database, qint64 version);
};
