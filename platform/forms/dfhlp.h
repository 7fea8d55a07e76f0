// The program help ("Help di programma"): a window that describes the window
// the person is working in, one line per entry of its menu as the menu shows
// it (captions without their hot-key marks, indented under their headings),
// each with the entry's status message. Entries that are not usable now say
// so. Esc closes it.
#pragma once

#include <string>
#include <vector>

namespace corvenzia {

struct WindowObject;

// Opens the help of the window on top of the screen. False when no window is
// open or the help is already open.
bool DFHLP();

// The help's lines for a window: {entry, description}, in menu order.
std::vector<std::vector<std::string>> helpLines(const WindowObject& w);

}  // namespace corvenzia
