// What the storage layer has to tell the person: a table that does not open,
// an index that was rebuilt, a long wait. The storage layer shows nothing
// itself; the form runtime wires its message and wait boxes in here at start.
// With nothing wired (a tool, a test), nothing is shown: the results of the
// calls still say what happened.
#pragma once

#include <string>

namespace corvenzia {

class DataNotices {
  public:
    virtual ~DataNotices() = default;
    virtual void tell(const std::string& text) = 0;    // an error box
    virtual void waitOn(const std::string& text) = 0;  // a wait box, until waitOff
    virtual void waitOff() = 0;
};

void setDataNotices(DataNotices* notices);

// Through the wired notices, when there are any.
void tellUser(const std::string& text);

// A wait box shown for the life of the object, from the first on() on.
class WaitNotice {
  public:
    WaitNotice() = default;
    WaitNotice(const WaitNotice&) = delete;
    WaitNotice& operator=(const WaitNotice&) = delete;
    void on(const std::string& text);
    ~WaitNotice();

  private:
    bool shown_ = false;
};

}  // namespace corvenzia
