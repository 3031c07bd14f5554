#pragma once

#include "ui/shell/StandInScreen.h"

// The sign-in screen (stand-in until the sign-in forms arrive).
class LoginViewController : public StandInScreen
{
    Q_OBJECT
public:
    explicit LoginViewController(QWidget *parent = nullptr);
};
