#pragma once

#include <functional>

// The runtime-package checks that follow a sign-in or a synchronisation, and
// the learning-record sign-in event.
class UserLoginServices
{
public:
    using Completion = std::function<void(bool success)>;

    // The Corvel player check when it applies, then the assessment step; the
    // completion is handed on to the end of the assessment step. Returns at once.
    static void callforApplicationPackagesDownloadWithCompletion(const Completion &completion);
    // The assessment player check, or the reader engine check during a
    // synchronisation, or the completion with NO at once.
    static void callAssessmentToDownloadWithCompletionBlock(const Completion &completion);

    // Sends the learning-record sign-in event after a sign-in by user name
    // (action 1) or by single sign-on (action 4).
    void generateTincanLoginData();
};
