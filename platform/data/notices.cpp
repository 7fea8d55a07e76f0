/*
 * Passes messages and wait boxes to one process-wide receiver, which it does not own, and drops
 * them while none is set.
 */
#include "platform/data/notices.h"

namespace corvenzia {

namespace {
DataNotices*& wired() {
    static DataNotices* n = nullptr;
    return n;
}
}  // namespace

void setDataNotices(DataNotices* notices) { wired() = notices; }

void tellUser(const std::string& text) {
    if (wired()) wired()->tell(text);
}

void WaitNotice::on(const std::string& text) {
    // Later calls keep the first text, so a single waitOff() balances it.
    if (shown_ || !wired()) return;
    wired()->waitOn(text);
    shown_ = true;
}

WaitNotice::~WaitNotice() {
    if (shown_ && wired()) wired()->waitOff();
}

}  // namespace corvenzia
