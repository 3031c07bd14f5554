#pragma once

// One migration run at start-up: brings the product database, the reader
// engine's database and the annotation-files database to the current schema.
class AppUpgrade
{
public:
    // Synchronous. When a migration requires it, signs the user out with
    // DodiziManager::logOutUserWithUpgrade.
    void updateDatabaseSchema();
};
