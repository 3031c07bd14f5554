#pragma once

#include <QObject>

// The library screen's header, as the profile picture service refreshes it:
// it shows the stored picture ("ProfileImage.png"), or the default one when
// there is none. The library screen implements it.
class ProfileImageHeader
{
public:
    virtual ~ProfileImageHeader() = default;
    virtual void showProfileImage() = 0;
};

Q_DECLARE_INTERFACE(ProfileImageHeader, "dodizi.core.ui.ProfileImageHeader")

namespace HeaderRefresh {

// Any thread: on the main queue, has the screen on top show the stored
// picture when it is a library screen; otherwise nothing.
void refreshProfileImage();

} // namespace HeaderRefresh
