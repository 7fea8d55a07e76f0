/*
 * Lets a print run walk a workspace table. Stepping goes through the record scope, while record
 * numbers and jumps go straight to the table beneath it.
 */
#include <memory>

#include "platform/data/record_scope.h"
#include "platform/data/workspace.h"
#include "platform/print/print.h"

namespace corvenzia {

namespace {
class TablePrintCursor final : public PrintCursor {
  public:
    TablePrintCursor(Table& t, RecordScope s) : table_(t), cursor_(t, std::move(s)) {}
    void top() override { cursor_.first(); }
    void skip() override { cursor_.skip(); }
    bool eof() const override { return cursor_.eof(); }
    long recno() const override { return static_cast<long>(table_.recNo()); }
    // Moves the table, not the scope cursor: whoever jumps away must return to the current record
    // before the next skip, as the run does.
    void goTo(long recno) override { table_.goTo(static_cast<uint32_t>(recno)); }

  private:
    Table& table_;
    ScopeCursor cursor_;
};
}  // namespace

std::unique_ptr<PrintCursor> makePrintCursor(const TableBand& band, const RecordScope& scope) {
    if (!hasWorkspace()) return nullptr;
    Table* t = workspace().table(band.table);
    if (!t) return nullptr;
    RecordScope s = scope;
    if (!s.order && band.order != 0) s.order = band.order;
    return std::make_unique<TablePrintCursor>(*t, std::move(s));
}

}  // namespace corvenzia
