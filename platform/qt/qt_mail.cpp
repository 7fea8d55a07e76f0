/*
 * Collects the options first, then splits the recipients at ";" or "," and adds each usable
 * address as an argument of its own.
 */
#include "platform/qt/qt_mail.h"

namespace corvenzia {

std::vector<std::string> mailArguments(const std::string& recipients, const std::string& subject,
                                       const std::string& body,
                                       const std::vector<std::string>& attachments) {
    std::vector<std::string> args;
    if (!subject.empty()) args.insert(args.end(), {"--subject", subject});
    if (!body.empty()) args.insert(args.end(), {"--body", body});
    // Option and value are separate elements, so a path with blanks stays one argument.
    for (const auto& file : attachments) args.insert(args.end(), {"--attach", file});
    std::string address;
    auto flush = [&] {
        auto first = address.find_first_not_of(" \t");
        auto last = address.find_last_not_of(" \t");
        if (first != std::string::npos) {
            std::string a = address.substr(first, last - first + 1);
            // Tested after trimming, so blanks cannot hide a leading dash: "anna; ;-x, ugo" yields
            // "anna" and "ugo".
            if (a.front() != '-') args.push_back(a);
        }
        address.clear();
    };
    for (char c : recipients) {
        if (c == ';' || c == ',')
            flush();
        else
            address += c;
    }
    // The last address has no separator after it and would be lost without this call.
    flush();
    return args;
}

}  // namespace corvenzia
