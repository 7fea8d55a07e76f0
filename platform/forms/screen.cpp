// The installed screen. Installing one also routes the print dialog and the
// printed pages through it, so a report prints where its windows show.
#include "platform/screen.h"

#include <stdexcept>

#include "platform/print/print.h"

namespace corvenzia {

namespace {
Screen*& installed() {
    static Screen* s = nullptr;
    return s;
}
}  // namespace

void setScreen(Screen* s) {
    installed() = s;
    setPrintDialogPort(s ? &s->printDialog() : nullptr);
}

Screen& screen() {
    if (!installed()) throw std::logic_error("Nessuno schermo installato per le finestre");
    return *installed();
}

bool hasScreen() { return installed() != nullptr; }

}  // namespace corvenzia
