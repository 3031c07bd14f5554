#pragma once

#include <QVariantMap>

// The signed-in user's entries in the settings and their secrets: recorded
// from a token reply, cleared at sign-out. DodiziManager's
// recordUserInformation and clearUserInformation run these.
namespace UserRecord {

// Stores the reply's user details under their settings keys (a missing or
// null value removes its entry; a missing user name is stored as "(null)")
// and saves the settings.
void recordUserInformation(const QVariantMap &tokenReply);
// Removes the user's entries and secrets, saves the settings and ends the
// synchronisation flags and the token.
void clearUserInformation();

} // namespace UserRecord
