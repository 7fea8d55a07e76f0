// Everything a scripted screen recorded, as one text to search: each event's
// answer, title and lines, separated by "|". Tests use it to prove that a
// text (a password, say) was never shown or asked with.
#pragma once

#include <string>

#include "platform/scripted/scripted_screen.h"

namespace corvenzia::testing {

inline std::string recordedText(const ScriptedScreen& screen) {
    std::string all;
    for (const auto& e : screen.events()) {
        all += e.answer + "|" + e.title + "|";
        for (const auto& l : e.lines) all += l + "|";
    }
    return all;
}

}  // namespace corvenzia::testing
