// The quit window "Fine programma" and the end of the program.
#pragma once

#include "platform/forms/window_module.h"

namespace corvenzia {

// Opened by the main loop on Esc. "OK" ends the program (df2Quit); "Abort" or
// Esc closes the window and gives the main window back. True when the window
// ran to its end.
bool QuitExe(ExeArgs args = {});

// Ends the program: the form runtime's timed objects are removed, then QUIT
// runs the exit procedures (every open table committed, or rolled back, and
// closed) and ends the run. Does not return.
[[noreturn]] void df2Quit();

}  // namespace corvenzia
