// Stand-in until the reader database and its migrations land: there is no
// database of an earlier schema to migrate yet.
#include "core/readerdb/AppUpgrade.h"

void AppUpgrade::updateDatabaseSchema() {}
