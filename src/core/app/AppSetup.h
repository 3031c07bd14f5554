#pragma once

#include <QString>

// The start-up sequence, run on the main thread before the first scene.
class AppSetup
{
public:
    // Returns false, with a message for the user in *error, when the
    // application cannot run (no data folder).
    static bool initializeApp(QString *error = nullptr);
};
