// A table's controlling order and row, taken to be put back after a search or
// a walk has moved the table.
#pragma once

#include <cstdint>

#include "platform/data/table.h"

namespace corvenzia {

// The place as it was when made; restore() puts it back, as often as needed.
class TablePlace {
  public:
    explicit TablePlace(Table& table)
        : t_(table), order_(table.order()), recno_(table.recNo()), eof_(table.eof()) {}
    void restore() {
        if (t_.order() != order_) t_.setOrder(order_);
        if (eof_)
            t_.goTo(t_.lastRec() + 1);
        else
            t_.goTo(recno_);
    }

  private:
    Table& t_;
    int order_;
    uint32_t recno_;
    bool eof_;
};

// Puts the table's place back when the scope ends, however it ends.
class KeepPlace {
  public:
    explicit KeepPlace(Table& table) : place_(table) {}
    ~KeepPlace() { place_.restore(); }
    KeepPlace(const KeepPlace&) = delete;
    KeepPlace& operator=(const KeepPlace&) = delete;

  private:
    TablePlace place_;
};

}  // namespace corvenzia
