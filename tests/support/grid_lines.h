// The grid of the window on top of a scripted screen, one text per row with
// its cells joined by "|", each cell read through `cell`.
#pragma once

#include <string>
#include <vector>

#include "platform/scripted/scripted_screen.h"

namespace corvenzia::testing {

template <class Cell>
std::vector<std::string> gridLines(const ScriptedScreen& screen, Cell cell) {
    std::vector<std::string> out;
    const WindowView* w = screen.top();
    if (!w || !w->grid) return out;
    for (const auto& r : w->grid->rows) {
        std::string line;
        for (std::size_t i = 0; i < r.size(); ++i) line += (i ? "|" : "") + cell(r[i]);
        out.push_back(line);
    }
    return out;
}

}  // namespace corvenzia::testing
