/*
 * Holds one workstation's open tables and finds them by name. use() opens a table or reuses an
 * open one, selects it and notes in the caller's list what it opened; close() later walks that
 * list backwards and shuts those tables. Lookups by alias go through area(), which ignores case
 * and remembers the last hit. use() and close() leave the reason for a failure in lastError_,
 * while closeAll() throws it.
 */
#include "platform/data/workspace.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <stdexcept>

#include "platform/data/db.h"
#include "platform/runtime/ascii.h"
#include "platform/runtime/settings.h"

namespace corvenzia {

namespace {
Workspace*& installed() {
    // Not owned: whoever installs a workspace keeps it alive, and its destructor takes the pointer
    // out again.
    static Workspace* w = nullptr;
    return w;
}

std::string same(std::string_view s) { return upperName(s); }

// `alias` (any case) names the upper-case `stored`: compared in place, as
// every read of a field by table name looks its area up.
bool names(std::string_view alias, const std::string& stored) {
    const size_t n = alias.size();
    if (n != stored.size()) return false;
    // Usually written as stored: tried a word at a time first.
    size_t i = 0;
    // Unequal words are not yet a refusal, as they may differ in case alone: i stays at the start
    // of that word and the byte loop goes over it again. A 10-letter name written as stored takes
    // one word here and 2 bytes below.
    for (uint64_t a, b; n - i >= 8; i += 8) {
        std::memcpy(&a, alias.data() + i, 8);
        std::memcpy(&b, stored.data() + i, 8);
        if (a != b) break;
    }
    for (; i < n; ++i) {
        char c = alias[i];
        if (c != stored[i] && upperAscii(c) != stored[i]) return false;
    }
    return true;
}
}  // namespace

Workspace::Workspace(std::filesystem::path folder)
    : folder_(std::move(folder)),
      lockWaitMs_(static_cast<int>(
          Settings::instance().integer(setting::kLockWaitMs, LockManager::kDefaultWaitMs))) {}

Workspace::~Workspace() {
    try {
        // closeAll throws when a table fails to close, and an exception leaving a destructor would
        // end the program.
        closeAll();
    } catch (...) {
    }
    if (installed() == this) installed() = nullptr;
}

WorkArea* Workspace::area(std::string_view alias) {
    // A walk reads the fields of one table row after row: its area is asked
    // for again and again, so the last one found is tried first.
    if (lastFound_ && names(alias, lastFound_->alias)) return lastFound_;
    // Areas are held by unique_ptr, so a WorkArea keeps its address when the vector grows and
    // lastFound_ stays valid until that area is removed.
    for (auto& w : areas_)
        if (names(alias, w->alias)) return lastFound_ = w.get();
    return nullptr;
}

Table* Workspace::table(std::string_view alias) {
    WorkArea* w = area(alias);
    return w ? w->table.get() : nullptr;
}

bool Workspace::select(std::string_view alias) {
    if (!area(alias)) return false;
    selected_ = same(alias);
    return true;
}

WorkArea* Workspace::selectedArea() { return selected_.empty() ? nullptr : area(selected_); }

Table* Workspace::selected() {
    WorkArea* w = selectedArea();
    return w ? w->table.get() : nullptr;
}

Table& Workspace::current() {
    Table* t = selected();
    if (!t) throw DataError("(nessuna)", "nessuna tabella aperta è selezionata");
    return *t;
}

bool Workspace::use(std::string_view name, const Value& order, OpenTableList& list) {
    lastError_.clear();
    const std::string alias = same(name);
    // Returns before the list is touched. If an outer window opened the table and an inner one
    // uses it again, the inner list stays empty and closing it closes nothing.
    if (area(alias)) {
        selected_ = alias;
        return true;
    }
    const TableDef* def = findTable(alias);
    if (!def) {
        lastError_ = "La tabella " + std::string(name) + " non fa parte del dizionario dati.";
        return false;
    }
    try {
        // Built aside and added to areas_ last, so a failure to open or to set the order leaves
        // the workspace and the list as they were.
        auto area = std::make_unique<WorkArea>();
        area->alias = alias;
        area->table = Table::open(*def, folder_);
        area->table->dbf().setLockWaitMs(lockWaitMs_);
        if (order.isNumber() && order.number().toInteger() != 0) {
            area->table->setOrder(static_cast<int>(order.number().toInteger()));
            area->table->goTop();
        }
        areas_.push_back(std::move(area));
    } catch (const std::exception& e) {
        lastError_ = std::string("Impossibile aprire la tabella ") + alias + "://" + e.what();
        return false;
    }
    list.tables.push_back(alias);
    selected_ = alias;
    return true;
}

Table* Workspace::openQuietly(std::string_view name, OpenTableList& list) {
    const std::string before = selected_;
    const bool ok = use(name, Value(), list);
    // use() selects the table when it succeeds, so the earlier selection is put back here.
    selected_ = before;
    return ok ? table(name) : nullptr;
}

bool Workspace::close(OpenTableList& list) {
    lastError_.clear();
    // Inner tables first, as they were opened after the outer ones. A table
    // whose pending row cannot be written is closed all the same (the row
    // keeps what it held) and the first reason is kept.
    for (auto it = list.tables.rbegin(); it != list.tables.rend(); ++it) {
        auto found = std::find_if(areas_.begin(), areas_.end(),
                                  [&](const auto& w) { return w->alias == *it; });
        // The table may already be gone, closed by closeAll() or through another list; its name is
        // passed over.
        if (found == areas_.end()) continue;
        std::unique_ptr<WorkArea> w = std::move(*found);
        areas_.erase(found);
        lastFound_ = nullptr;
        if (selected_ == w->alias) selected_.clear();
        try {
            w->table->close();
        } catch (const std::exception& e) {
            if (lastError_.empty()) lastError_ = e.what();
        }
    }
    list.tables.clear();
    return lastError_.empty();
}

void Workspace::closeAll() {
    std::string first;
    while (!areas_.empty()) {
        std::unique_ptr<WorkArea> w = std::move(areas_.back());
        areas_.pop_back();
        lastFound_ = nullptr;
        try {
            w->table->close();
        } catch (const std::exception& e) {
            if (first.empty()) first = e.what();
        }
    }
    selected_.clear();
    config_.tables.clear();
    // Thrown after the loop, so one table that fails to close does not keep the others open.
    if (!first.empty()) throw DataError("(chiusura)", first);
}

bool Workspace::lockFile(std::string_view alias) {
    WorkArea* w = area(alias);
    if (!w) return false;
    // The table is locked for the first holder alone. Two holders take fileLocks from 0 to 2 with
    // one real lock; the first unlockFile leaves 1, the second reaches 0 and releases it. A
    // refused lock leaves the count at 0.
    if (w->fileLocks == 0 && !w->table->lockFile()) return false;
    ++w->fileLocks;
    return true;
}

void Workspace::unlockFile(std::string_view alias) {
    WorkArea* w = area(alias);
    if (!w || w->fileLocks == 0) return;
    if (--w->fileLocks == 0) w->table->unlockFile();
}

void Workspace::setLockWaitMs(int ms) {
    lockWaitMs_ = ms;
    // Reaches the tables in areas_; a handle opened directly with Table::open, as in userCount, is
    // not among them.
    for (auto& w : areas_) w->table->dbf().setLockWaitMs(ms);
}

void setWorkspace(Workspace* ws) { installed() = ws; }

Workspace& workspace() {
    // A logic_error is not a DataError, so handlers for table errors let it through: ask
    // hasWorkspace() first where there may be none.
    if (!installed()) throw std::logic_error("nessuna area di lavoro installata");
    return *installed();
}

bool hasWorkspace() { return installed() != nullptr; }

}  // namespace corvenzia
