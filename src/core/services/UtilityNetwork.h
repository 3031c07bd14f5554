#pragma once

#include "core/services/URLSession.h"

#include <QString>
#include <QVariantList>

#include <cstdint>
#include <initializer_list>

// Signed role code of the signed-in user. Other areas test it against single
// values, so the numbers are fixed: they are not consecutive and 8 is never
// produced.
enum UserRoleType : int {
    UserRoleLearner = 0,
    UserRoleIndividualLearner = 1,
    UserRoleTeacher = 2,
    UserRoleIndividualTeacher = 3,
    UserRoleSchoolAdmin = 4,
    UserRoleIndividualUser = 5,
    UserRoleEcommerce = 6,
    UserRoleDistrictAdmin = 7,
    UserRoleSupAdmin = 9,
    UserRoleSupKeloSuperAdmin = 10,
    UserRolePublisher = 11,
    UserRoleReportViewer = 12,
    UserRoleCustomerCare = 13,
    UserRoleContentAuthor = 14,
    UserRoleNone = -32768,
};

// Connectivity, opening links, string tests, version numbers and user roles.
namespace Utility {

// Asks the network afresh on every call; any queue.
bool checkInternetConnectivity();
// Case-insensitive, literal; an empty or absent substring never matches.
bool containSubString(const QString &subString, const QString &stringToSearch);
bool hasPrefix(const QString &subString, const QString &stringToSearch);
// Opens a web link (percent-encoded as a URL query; escapes already in it
// are kept, so an encoded address is not encoded again) or a mail link in the
// default application; offline it shows the offline alert instead. Any other
// address, a local path included, is refused with a log line.
void openSafariControllerWithURL(const QString &strURL);
// Runs the request on a new session (30-second time-out) and blocks until
// the exchange ends; background queues only. Failures travel in the envelope.
ServiceResponseInformation sendSynchronousRequestWithDefaultSession(const HttpRequest &request);
// Removes every ".", reads the leading integer and multiplies a value below
// 100 by 10, once: "2.00.0" gives 2000, "1.2" 120, "10" 100.
qint64 versionNumberFromString(const QString &versionString);
// The role code of the stored user type, looked up afresh on every call.
UserRoleType UserType();
bool isUserTypeTeacher();
bool isUserTypeStudent();

} // namespace Utility

// The integers as number objects, in argument order.
QVariantList IntegerArray(std::initializer_list<int64_t> values);
