// Wiring the layers below the form runtime to it.
#pragma once

namespace corvenzia {

// The storage layer's services for the windows and the print runs: tables
// indexed by their CDX files, the window template's tables over the
// workspace and the print runs' cursors over it.
void installDataServices();

// Everything a program run wires once at start, after its workspace is set:
// the data services, the menus' level rule on the logged-in user, and the
// pictures of shown and printed values.
void wireLayers();

}  // namespace corvenzia
