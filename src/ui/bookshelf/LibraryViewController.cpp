#include "ui/bookshelf/LibraryViewController.h"

LibraryViewController::LibraryViewController(QWidget *parent)
    : StandInScreen("ID_STARTUP_LIBRARY_TITLE", "ID_STARTUP_LIBRARY_PLACEHOLDER", parent)
{
    setObjectName(QStringLiteral("LibraryViewController"));
}
