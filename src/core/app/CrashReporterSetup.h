#pragma once

#include <QString>

// Starts the crash reporter for this run.
class CrashReporterSetup
{
public:
    // Reports go into "CrashReports" of the data folder. Neither the user
    // name nor the token is attached: a report may be sent on by the user, a
    // token is a secret, and a pupil's name is personal data a crash report
    // does not need.
    static void setupCrashReporter();
    // The folder of the reports (empty before the data folder exists).
    static QString reportFolder();
};
