#include "ui/signin/LoginViewController.h"

LoginViewController::LoginViewController(QWidget *parent)
    : StandInScreen("ID_STARTUP_LOGIN_TITLE", "ID_STARTUP_LOGIN_PLACEHOLDER", parent)
{
    setObjectName(QStringLiteral("LoginViewController"));
}
