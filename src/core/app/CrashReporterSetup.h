#pragma once

#include <QString>

// Starts the crash reporter for this run.
class CrashReporterSetup
{
public:
    // Reports go into "CrashReports" of the data folder and carry the saved
    // user name. The token is never attached: a report may be sent on by
    // the user, and a token is a secret.
    static void setupCrashReporter();
    // The folder of the reports (empty before the data folder exists).
    static QString reportFolder();
};
