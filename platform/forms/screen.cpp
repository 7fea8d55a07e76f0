// The installed screen. Installing one also routes the print dialog and the
// printed pages through it, so a report prints where its windows show, and
// what the storage layer has to tell into its message and wait boxes.
#include "platform/screen.h"

#include <stdexcept>

#include "platform/data/notices.h"
#include "platform/forms/messages.h"
#include "platform/print/print.h"

namespace corvenzia {

namespace {
Screen*& installed() {
    static Screen* s = nullptr;
    return s;
}
class ScreenNotices final : public DataNotices {
  public:
    void tell(const std::string& text) override { DBMSGERR(text); }
    void waitOn(const std::string& text) override { DFWAITON(text); }
    void waitOff() override { DFWAITOFF(); }
};
}  // namespace

void setScreen(Screen* s) {
    static ScreenNotices notices;
    installed() = s;
    setPrintDialogPort(s ? &s->printDialog() : nullptr);
    setDataNotices(s ? &notices : nullptr);
}

Screen& screen() {
    if (!installed()) throw std::logic_error("Nessuno schermo installato per le finestre");
    return *installed();
}

bool hasScreen() { return installed() != nullptr; }

}  // namespace corvenzia
