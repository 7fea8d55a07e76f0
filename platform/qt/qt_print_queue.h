// The printers of the system's print service, asked directly: Qt hands a job
// to the service without saying whether the printer took it.
#pragma once

#include <QString>
#include <string>

namespace corvenzia {

// Why the printer would not take a job now, in Italian: it is not there, it
// refuses new jobs, or it is stopped. Empty when it takes one.
std::string printerRefusal(const QString& printer);

// The highest id among this user's jobs on the printer, done or not; 0 when
// there is none.
int lastJobId(const QString& printer);

// True when the print service refused the last request made to it from this
// thread (Qt's printer support asks it through the same library).
bool lastRequestRefused();

}  // namespace corvenzia
