// Stand-in until the database schema upgrades: there is no database of an
// earlier schema to migrate yet.
#include "core/readerdb/AppUpgrade.h"

void AppUpgrade::updateDatabaseSchema() {}
