#include "platform/data/record_scope.h"

#include "platform/data/cdx_store.h"
#include "platform/data/db.h"
#include "platform/data/workspace.h"
#include "platform/print/print.h"

namespace corvenzia {

namespace {
std::string keyBytes(const KeyBlock& key) {
    if (!key) return {};
    try {
        const Value v = key();
        return KeyExpression::fromValue(v);
    } catch (const DataError&) {
        throw;
    } catch (const std::exception&) {
        return std::string(1, '\xFF');  // a character no table holds: an empty scope
    }
}
}  // namespace

ScopeWalker::ScopeWalker(Table& table, RecordScope scope)
    : table_(table), scope_(std::move(scope)) {
    if (scope_.order && *scope_.order != table_.order()) table_.setOrder(*scope_.order);
}

bool ScopeWalker::inRange() {
    if (table_.eof()) return false;
    if (!key_.empty() && table_.order() != 0 &&
        table_.keyOf(table_.order()).compare(0, key_.size(), key_) != 0)
        return false;
    return !(scope_.breakBlock && scope_.breakBlock());
}

bool ScopeWalker::inScope() {
    key_ = keyBytes(scope_.key);
    return inRange() && (!scope_.filter || scope_.filter());
}

void ScopeWalker::settle() {
    for (;;) {
        if (!inRange()) {
            if (!table_.eof()) table_.goTo(table_.lastRec() + 1);
            return;
        }
        if (!scope_.filter || scope_.filter()) return;
        table_.skip(1);
    }
}

void ScopeWalker::top() {
    key_ = keyBytes(scope_.key);
    if (!key_.empty() && table_.order() != 0)
        table_.seek(key_);
    else
        table_.goTop();
    settle();
}

void ScopeWalker::skip() {
    if (table_.eof()) return;
    table_.skip(1);
    settle();
}

bool DFCHKDIDEXP(int order, const Value& key, const LogicalBlock& filter,
                 const LogicalBlock& breakCondition) {
    Table& t = workspace().current();
    RecordScope s;
    s.order = order;
    s.key = [key] { return key; };
    s.filter = filter;
    s.breakBlock = breakCondition;
    ScopeWalker w(t, std::move(s));
    return w.inScope();
}

void setTableScope(const std::string& alias, const RecordScope& scope) {
    if (WorkArea* a = workspace().area(alias)) a->scope = scope;
}

RecordScope tableScope(const std::string& alias) {
    if (!hasWorkspace()) return {};
    WorkArea* a = workspace().area(alias);
    return a ? a->scope : RecordScope{};
}

void scopeToWindowTable(WindowObject& w, const RecordScope& scope) {
    if (hasWorkspace() && !w.rt.table.empty()) setTableScope(w.rt.table, scope);
}

namespace {
class TablePrintCursor final : public PrintCursor {
  public:
    TablePrintCursor(Table& t, RecordScope s) : table_(t), walker_(t, std::move(s)) {}
    void top() override { walker_.top(); }
    void skip() override { walker_.skip(); }
    bool eof() const override { return walker_.eof(); }
    long recno() const override { return static_cast<long>(table_.recNo()); }
    void goTo(long recno) override { table_.goTo(static_cast<uint32_t>(recno)); }

  private:
    Table& table_;
    ScopeWalker walker_;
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

void installDataServices() {
    setIndexFiles(cdxIndexFiles());
    setTableService(&workspaceTableService());
    setPrintCursorFactory(&makePrintCursor);
}

}  // namespace corvenzia
