// The argument list that hands a mail to the desktop's mail program.
#pragma once

#include <string>
#include <vector>

namespace corvenzia {

// xdg-email arguments: subject, body, one --attach per file, then one argument
// per address of `recipients` (separated by ";" or ","). Blank addresses and
// anything that could be read as an option (a leading '-') are left out.
std::vector<std::string> mailArguments(const std::string& recipients, const std::string& subject,
                                       const std::string& body,
                                       const std::vector<std::string>& attachments);

}  // namespace corvenzia
