#include "platform/forms/browse.h"

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <map>
#include <memory>
#include <thread>
#include <utility>

#include "platform/data/db.h"
#include "platform/data/dictionary.h"
#include "platform/data/table.h"
#include "platform/data/table_place.h"
#include "platform/data/workspace.h"
#include "platform/forms/context.h"
#include "platform/forms/event_loop.h"
#include "platform/forms/menu.h"
#include "platform/forms/messages.h"
#include "platform/runtime/picture.h"
#include "platform/runtime/utf8.h"

namespace corvenzia {

Table* boundTableOf(const WindowObject& w) {
    if (!hasWorkspace() || w.rt.table.empty()) return nullptr;
    return workspace().table(w.rt.table);
}

// ---------------------------------------------------------------------------
// Browse engine
// ---------------------------------------------------------------------------

namespace {

// What the file system says of a table's file: a change to the file by any
// workstation changes its modification time, and an append its size too.
struct FileStamp {
    long long mtimeNs = -1, ctimeNs = -1, size = -1;
    unsigned long long inode = 0;
    friend bool operator==(const FileStamp&, const FileStamp&) = default;
};

FileStamp stampOf(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return {};
    auto ns = [](const timespec& t) { return t.tv_sec * 1000000000LL + t.tv_nsec; };
    return {ns(st.st_mtim), ns(st.st_ctim), static_cast<long long>(st.st_size),
            static_cast<unsigned long long>(st.st_ino)};
}

long long wallClockNs() {
    timespec t{};
    ::clock_gettime(CLOCK_REALTIME, &t);
    return t.tv_sec * 1000000000LL + t.tv_nsec;
}

// A file's modification time moves in ticks (a few milliseconds on a local
// disk), so a change in the same tick as the stamp taken before a pass would
// not show. A pass therefore starts only once the file's last change is more
// than this behind; when it cannot (a file changed over and over, a file
// server whose clock runs ahead of this computer's), the totals are taken as
// unsure and added up again at the next drawing: that costs passes, never a
// change.
constexpr long long kUnsureNs = 20000000LL;

struct BrowseEngine {
    std::vector<BrowseColumn> columns;
    std::vector<uint32_t> page;                   // record numbers shown
    std::vector<std::vector<std::string>> cells;  // their formatted cells
    int cur = -1;                                 // index of the current row in page
    int pageRows = 20;
    std::vector<Decimal> totals;
    // The table's file as it was when the totals were added up, and whether
    // that stamp can be trusted to show every later change.
    FileStamp totalled_at;
    bool unsure = true;
    // The same for the rows shown, taken when the page was last read.
    FileStamp read_at;
    bool readUnsure = true;
    // Why the totals cannot be added up (a row's amount cannot be read), and
    // the last such reason the person was told.
    std::string damage, told;

    bool totalled() const {
        return std::any_of(columns.begin(), columns.end(),
                           [](const BrowseColumn& c) { return static_cast<bool>(c.total); });
    }
};

std::map<int, std::shared_ptr<BrowseEngine>>& engines() {
    static std::map<int, std::shared_ptr<BrowseEngine>> m;
    return m;
}

BrowseEngine* engineOf(const WindowObject& w) {
    auto it = engines().find(w.rt.handle);
    return it == engines().end() ? nullptr : it->second.get();
}

Decimal amountOf(const ValueBlock& b) {
    if (!b) return Decimal();
    return b().number();
}

// What a cell or a total shows when the value beneath it cannot be read.
std::string damagedCell(const BrowseColumn& c) {
    return std::string(static_cast<std::size_t>(std::clamp(c.width, 1, 20)), '#');
}

std::vector<std::string> formatRow(const BrowseEngine& e) {
    std::vector<std::string> row;
    row.reserve(e.columns.size());
    for (const auto& c : e.columns) {
        try {
            row.push_back(TRANSFORM(c.value ? c.value() : Value(), c.picture));
        } catch (const DamagedField&) {
            row.push_back(damagedCell(c));
        }
    }
    return row;
}

// Tells the person, once for each new reason, why the totals show '#'.
void tellDamage(BrowseEngine& e) {
    if (e.damage.empty() || e.damage == e.told) return;
    e.told = e.damage;
    DBMSGERR(e.damage + "//I totali non possono essere calcolati.");
}

// Builds the page so that `r` (the table's current row, in the scope) stands at
// index `at` when rows before it allow, and fills the page from below and then
// from above. Reads about two pages of rows at most. Leaves the table on `r`.
void buildPage(BrowseEngine& e, Table& t, const RecordScope& s, int at) {
    ScopeCursor c(t, s);
    const uint32_t r = t.recNo();
    at = std::clamp(at, 0, e.pageRows - 1);
    std::vector<uint32_t> before;
    while (static_cast<int>(before.size()) < at && c.prev()) before.push_back(t.recNo());
    t.goTo(r);
    std::vector<uint32_t> after;
    while (static_cast<int>(before.size() + 1 + after.size()) < e.pageRows && c.next())
        after.push_back(t.recNo());
    if (static_cast<int>(before.size() + 1 + after.size()) < e.pageRows) {
        t.goTo(before.empty() ? r : before.back());
        while (static_cast<int>(before.size() + 1 + after.size()) < e.pageRows && c.prev())
            before.push_back(t.recNo());
    }
    e.page.assign(before.rbegin(), before.rend());
    e.cur = static_cast<int>(e.page.size());
    e.page.push_back(r);
    e.page.insert(e.page.end(), after.begin(), after.end());
    e.cells.clear();
    for (uint32_t rec : e.page) {
        t.goTo(rec);
        e.cells.push_back(formatRow(e));
    }
    t.goTo(r);
}

// The declared field sums of a browse's totalled columns, their fields found
// in the table once for a pass, added from each row's bytes. A test that
// several terms share is made once a row, and an amount field is read once a
// row however many terms count it, and only on a row where one does.
class FieldSums {
  public:
    FieldSums(const std::vector<BrowseColumn>& columns, const DbfFile& f)
        : covered_(columns.size(), false) {
        for (std::size_t c = 0; c < columns.size(); ++c) {
            if (!columns[c].total || columns[c].sum.empty()) continue;
            std::vector<Term> terms;
            for (const FieldTerm& ft : columns[c].sum) {
                const int amount = fieldOf(f, ft.amount, FieldType::Numeric);
                const int test = ft.test.empty() ? -1 : fieldOf(f, ft.test, FieldType::Character);
                if (amount < 0 || (!ft.test.empty() && (test < 0 || !ft.when))) {
                    terms.clear();
                    break;
                }
                terms.push_back({c, slotOf(amounts_, {static_cast<std::size_t>(amount), nullptr}),
                                 test < 0
                                     ? kEveryRow
                                     : slotOf(tests_, {static_cast<std::size_t>(test), ft.when}),
                                 ft.sign < 0});
            }
            if (terms.empty()) continue;
            covered_[c] = true;
            terms_.insert(terms_.end(), terms.begin(), terms.end());
        }
        amount_.resize(amounts_.size());
        read_.resize(amounts_.size());
        passed_.resize(tests_.size());
    }

    // The column's total is added up here, not by its block.
    bool covers(std::size_t column) const { return covered_[column]; }

    // Adds the file's current row into the totals.
    void add(const DbfFile& f, std::vector<Decimal>& totals) {
        for (std::size_t i = 0; i < tests_.size(); ++i)
            passed_[i] = tests_[i].when(f.text(tests_[i].field, converted_));
        std::fill(read_.begin(), read_.end(), false);
        for (const Term& term : terms_) {
            if (term.test != kEveryRow && !passed_[term.test]) continue;
            if (!read_[term.amount]) {
                amount_[term.amount] = f.number(amounts_[term.amount].field);
                read_[term.amount] = true;
            }
            Decimal& total = totals[term.column];
            total = term.negative ? total - amount_[term.amount] : total + amount_[term.amount];
        }
    }

  private:
    // A field read once a row, and the test made on it (none for an amount).
    struct Reading {
        std::size_t field;
        bool (*when)(std::string_view);
        bool operator==(const Reading&) const = default;
    };
    static constexpr std::size_t kEveryRow = ~std::size_t{0};
    struct Term {
        std::size_t column;
        std::size_t amount;  // in amounts_
        std::size_t test;    // in tests_, or kEveryRow
        bool negative;
    };

    static int fieldOf(const DbfFile& f, const std::string& name, FieldType type) {
        const int i = f.fieldIndex(name);
        return i >= 0 && f.fields()[static_cast<std::size_t>(i)].type == type ? i : -1;
    }
    static std::size_t slotOf(std::vector<Reading>& readings, Reading r) {
        const auto it = std::find(readings.begin(), readings.end(), r);
        if (it != readings.end()) return static_cast<std::size_t>(it - readings.begin());
        readings.push_back(r);
        return readings.size() - 1;
    }

    std::vector<bool> covered_;
    std::vector<Term> terms_;
    std::vector<Reading> amounts_, tests_;
    std::vector<Decimal> amount_;  // this row's, where read_
    std::vector<char> read_;
    std::vector<char> passed_;  // this row's test outcomes
    std::string converted_;
};

// Adds up every row of the scope into the totals; the table is left where the
// walk ended.
void addUpScope(BrowseEngine& e, Table& t, const RecordScope& scope) {
    const std::string path = t.dbf().path().string();
    FileStamp before = stampOf(path);
    long long started = wallClockNs();
    for (int wait = 0; wait < 3 && before.mtimeNs >= 0; ++wait) {
        const long long age = started - before.mtimeNs;
        if (age >= kUnsureNs || age < 0) break;
        std::this_thread::sleep_for(std::chrono::nanoseconds(kUnsureNs - age));
        before = stampOf(path);
        started = wallClockNs();
    }
    std::fill(e.totals.begin(), e.totals.end(), Decimal());
    // The columns are sorted once, not looked at again on every row: those
    // with a declared sum, and those whose block is called row by row.
    FieldSums sums(e.columns, t.dbf());
    std::vector<std::size_t> byBlock;
    for (std::size_t i = 0; i < e.columns.size(); ++i)
        if (e.columns[i].total && !sums.covers(i)) byBlock.push_back(i);
    // Without a key or a break the scope is the rows its filter keeps, in any
    // order, and every order holds every row: the pass walks the file in its
    // natural order, a read straight through, whatever order the grid shows.
    RecordScope walk = scope;
    if (!walk.key && !walk.breakBlock) walk.order = 0;
    ScopeCursor c(t, std::move(walk));
    e.damage.clear();
    try {
        for (bool more = c.first(); more; more = c.next())
            if (!t.eof()) {
                sums.add(t.dbf(), e.totals);
                for (std::size_t i : byBlock)
                    e.totals[i] = e.totals[i] + amountOf(e.columns[i].total);
            }
    } catch (const DamagedField& damaged) {
        e.damage = damaged.what();
    }
    e.totalled_at = before;
    e.unsure = before.mtimeNs < 0 || started - before.mtimeNs < kUnsureNs;
    tellDamage(e);
}

// Makes the grid follow the table: the current row when it lies in the scope,
// otherwise the first row of the scope. `at` is where the row should stand
// when it was not on the page already.
void stabilise(WindowObject& w, int at) {
    BrowseEngine* e = engineOf(w);
    if (!e) return;
    Table* t = boundTableOf(w);
    if (!t) {
        e->page.clear();
        e->cells.clear();
        e->cur = -1;
        return;
    }
    ScopeCursor c(*t, w.rt.scope);
    if (!c.inScope() && !c.first()) {
        e->page.clear();
        e->cells.clear();
        e->cur = -1;
        return;
    }
    const std::string path = t->dbf().path().string();
    e->read_at = stampOf(path);
    e->readUnsure = e->read_at.mtimeNs < 0 || wallClockNs() - e->read_at.mtimeNs < kUnsureNs;
    // As many rows as the screen has room for, else as the window's height holds.
    if (w.rt.shown && hasScreen())
        if (const int room = screen().gridRows(w.rt.handle); room > 0) e->pageRows = room;
    auto it = std::find(e->page.begin(), e->page.end(), t->recNo());
    if (it != e->page.end()) at = static_cast<int>(it - e->page.begin());
    buildPage(*e, *t, w.rt.scope, at);
}

// Moves the current row to grid position `row` (which may lie above or below
// the rows shown, scrolling by the difference).
void moveTo(WindowObject& w, int row) {
    BrowseEngine* e = engineOf(w);
    Table* t = boundTableOf(w);
    if (!e || !t || e->cur < 0) return;
    refreshTotals(w);
    ScopeCursor c(*t, w.rt.scope);
    t->goTo(e->page[e->cur]);
    int at = row;
    if (row <= kGridTop) {
        c.first();
        at = 0;
    } else if (row >= kGridBottom) {
        c.last();
        at = e->pageRows - 1;
    } else if (row >= 0 && row < static_cast<int>(e->page.size())) {
        t->goTo(e->page[row]);
        if (!c.inScope()) {  // gone meanwhile (another workstation): start again
            t->goTo(e->page[e->cur]);
            at = e->cur;
        }
    } else {
        int delta = row - e->cur;
        for (; delta > 0 && c.next(); --delta) {
        }
        for (; delta < 0 && c.prev(); ++delta) {
        }
    }
    stabilise(w, at);
    refreshOnScreen(w);
}

BrowseView gridView(const WindowObject& w) {
    BrowseView v;
    v.lineCursor = w.W_LINECURSOR;
    v.rowLineSeparator = w.W_ROWLINESEPARATOR;
    v.colourSpec = w.COLORSPEC;
    const BrowseEngine* e = engineOf(w);
    if (!e) return v;
    for (std::size_t i = 0; i < e->columns.size(); ++i) {
        const BrowseColumn& c = e->columns[i];
        BrowseColumnView cv;
        cv.id = c.id;
        cv.header = c.header;
        cv.width = c.width;
        cv.colours = c.colours;
        if (c.footer) cv.footer = c.footer().text();
        if (c.total) {
            cv.totalled = true;
            cv.total = !e->damage.empty()
                           ? damagedCell(c)
                           : TRANSFORM(Value(e->totals[i]),
                                       c.totalPicture.empty() ? c.picture : c.totalPicture);
        }
        v.columns.push_back(std::move(cv));
    }
    v.rows = e->cells;
    v.currentRow = e->cur;
    return v;
}

BrowseEngine& ensureEngine(WindowObject& w) {
    auto& slot = engines()[w.rt.handle];
    if (!slot) {
        slot = std::make_shared<BrowseEngine>();
        // Rows the window's nominal height has room for: less its menu,
        // header, total and status lines, at one row per 18 pixels (the
        // screen may say it has room for more).
        slot->pageRows = std::max(5, (w.rt.height - 120) / 18);
        w.rt.grid = &gridView;
        w.rt.onRow = &moveTo;
        w.rt.onSetKey = [](WindowObject& win, const RecordScope& s) {
            Table* t = boundTableOf(win);
            if (t && s.order && *s.order != t->order()) t->setOrder(*s.order);
        };
    }
    return *slot;
}

void addUp(WindowObject& w, int sign) {
    BrowseEngine* e = engineOf(w);
    Table* t = boundTableOf(w);
    if (!e || !t || t->eof() || !e->totalled() || !e->damage.empty()) return;
    try {
        std::vector<Decimal> amounts(e->columns.size());
        for (std::size_t i = 0; i < e->columns.size(); ++i)
            if (e->columns[i].total) amounts[i] = amountOf(e->columns[i].total);
        for (std::size_t i = 0; i < e->columns.size(); ++i)
            e->totals[i] = sign > 0 ? e->totals[i] + amounts[i] : e->totals[i] - amounts[i];
    } catch (const DamagedField& damaged) {
        e->damage = damaged.what();
        tellDamage(*e);
    }
}

}  // namespace

void TBADDCOLUMN(const WindowPtr& w, ValueBlock value, int width, const std::string& id,
                 const std::string& header, ValueBlock total, const std::string& picture,
                 const std::string& totalPicture, const Value& e9, ValueBlock footer,
                 const Value& e11, const std::string& e12, std::vector<std::string> colours) {
    if (!w) return;
    BrowseEngine& e = ensureEngine(*w);
    e.columns.push_back(BrowseColumn{std::move(value),
                                     width,
                                     id,
                                     header,
                                     std::move(total),
                                     picture,
                                     totalPicture,
                                     e9,
                                     std::move(footer),
                                     e11,
                                     e12,
                                     std::move(colours),
                                     {}});
    e.totals.resize(e.columns.size());
}

const std::vector<BrowseColumn>& browseColumns(const WindowObject& w) {
    static const std::vector<BrowseColumn> none;
    const BrowseEngine* e = engineOf(w);
    return e ? e->columns : none;
}

bool hasTotalledColumns(const WindowObject& w) {
    const BrowseEngine* e = engineOf(w);
    return e && e->totalled();
}

std::vector<Decimal> browseTotals(const WindowObject& w) {
    const BrowseEngine* e = engineOf(w);
    return e ? e->totals : std::vector<Decimal>();
}

std::vector<uint32_t> browseRowsShown(const WindowObject& w) {
    const BrowseEngine* e = engineOf(w);
    return e ? e->page : std::vector<uint32_t>();
}

int browseCurrentIndex(const WindowObject& w) {
    const BrowseEngine* e = engineOf(w);
    return e ? e->cur : -1;
}

void TBRESET(const WindowPtr& w) {
    if (!w) return;
    BrowseEngine* e = engineOf(*w);
    Table* t = boundTableOf(*w);
    if (!e || !t) return;
    if (e->totalled()) {
        TablePlace keep(*t);
        e->told.clear();  // a damage is told again at every opening
        addUpScope(*e, *t, w->rt.scope);
        keep.restore();
    }
    e->page.clear();
    e->cur = -1;
    ScopeCursor c(*t, w->rt.scope);
    c.first();
    stabilise(*w, 0);
}

void TBSTAB(const WindowPtr& w) {
    if (!w) return;
    BrowseEngine* e = engineOf(*w);
    if (!e) return;
    stabilise(*w, std::max(e->cur, 0));
    refreshOnScreen(*w);
}

void TBKEY(const WindowPtr& w) {
    if (!w) return;
    Table* t = boundTableOf(*w);
    if (!t) return;
    const int order = t->order() != 0 ? t->order() : (t->def().order(1) ? 1 : 0);
    if (order == 0) {
        DBMSGERR("La tabella " + t->name() + " non ha una chiave su cui cercare");
        return;
    }
    const OrderDef* od = t->def().order(order);
    std::optional<std::string> typed = screen().askText("Ricerca per " + od->key.text(), "", "");
    if (!typed || typed->empty()) return;
    TablePlace keep(*t);
    t->setOrder(order);
    bool found = t->seekValue(Value(*typed));
    if (!found) found = t->seekValue(Value(utf8Upper(*typed)));
    const uint32_t at = t->recNo();
    keep.restore();
    ScopeCursor c(*t, w->rt.scope);
    if (found) {
        t->goTo(at);
        if (c.inScope()) {
            BrowseEngine* e = engineOf(*w);
            stabilise(*w, e ? std::max(e->cur, 0) : 0);
            refreshOnScreen(*w);
            return;
        }
        keep.restore();
    }
    DBMSGERR("Nessun record con la chiave cercata//" + *typed);
}

void TBATR(const WindowPtr& w) { TBRTR(w); }

// Re-reading the rows around the current one takes in a changed row as well.
void TBRTR(const WindowPtr& w) { TBSTAB(w); }

void TBETR(const WindowPtr& w) {
    if (!w) return;
    Table* t = boundTableOf(*w);
    if (!t) return;
    ScopeCursor c(*t, w->rt.scope);
    if (!t->eof() && !c.inScope()) {
        // The row is gone: its neighbour below takes its place, or the one
        // above at the end of the scope.
        const uint32_t gone = t->recNo();
        if (!c.next()) {
            t->goTo(gone);
            if (!c.prev() && !c.first()) c.toEnd();
        }
    }
    BrowseEngine* e = engineOf(*w);
    if (e) {
        stabilise(*w, std::max(e->cur, 0));
        refreshOnScreen(*w);
    }
}

void TBICV(const WindowPtr& w) {
    if (w) addUp(*w, +1);
}

void refreshTotals(WindowObject& w) {
    BrowseEngine* e = engineOf(w);
    Table* t = boundTableOf(w);
    if (!e || !t || !e->totalled()) return;
    if (!e->unsure && stampOf(t->dbf().path().string()) == e->totalled_at) return;
    TablePlace keep(*t);
    addUpScope(*e, *t, w.rt.scope);
    keep.restore();
}

namespace {
std::string& pendingDeleteRefusal() {
    static std::string message;
    return message;
}
}  // namespace

void setDeleteRefusal(std::string message) { pendingDeleteRefusal() = std::move(message); }

bool refreshWhileIdle(WindowObject& w) {
    BrowseEngine* e = engineOf(w);
    Table* t = boundTableOf(w);
    if (!e || !t || !w.rt.shown) return false;
    if (!e->readUnsure && stampOf(t->dbf().path().string()) == e->read_at) return false;
    refreshTotals(w);
    stabilise(w, std::max(e->cur, 0));
    refreshOnScreen(w);
    return true;
}

std::string deleteRefusedMessage(const std::string& table) {
    if (std::string own = std::exchange(pendingDeleteRefusal(), {}); !own.empty()) return own;
    Table* t = hasWorkspace() ? workspace().table(table) : nullptr;
    if (!t || t->eof()) return DFSTDMSG(1002);
    return std::string(t->deleted() ? "Il record è già stato cancellato da un'altra postazione"
                                    : "Il record è in uso da un'altra postazione") +
           "//La cancellazione non è stata eseguita";
}

void TBDCV(const WindowPtr& w) {
    if (w) addUp(*w, -1);
}

// ---------------------------------------------------------------------------
// The browse variant
// ---------------------------------------------------------------------------

void BrowseModule::activate(const ExeArgs& args, const std::string& cClose) {
    if (hasWorkspace() && workspace().table(boundTable()))
        WITH_AREA(boundTable(), [this] { Act(); });
    else
        Act();
    TBSETKEY(oWin, args.nTbOrd, args.bTbKey, args.bTbFlt, args.bTbBrk);
    TBCONFIG(oWin);
    Upw();
    Ink();
    End(cClose);
}

void BrowseModule::Upw(const std::string&) {
    TBRESET(oWin);
    TBSTAB(oWin);
}

void BrowseModule::Ink() {
    cState = "i";
    while (!lBreak) {
        // Between the actions, whatever this or another workstation wrote is
        // in the totals (an action keeps them right itself while it runs).
        refreshTotals(*oWin);
        TBSTAB(oWin);
        cCho = TBINK(oWin);
        if (!cCho.empty()) DFMENUBLOCK(oWin->W_MENUARRAY, cCho)();
    }
}

namespace {
bool saved(const std::string& act) { return !act.empty() && textIn(act, "wri-new"); }

bool noCurrentRow(const std::string& table) {
    Table* t = hasWorkspace() ? workspace().table(table) : nullptr;
    return !t || t->eof() || t->deleted();
}
}  // namespace

bool BrowseModule::Anr() {
    editForm("a", std::make_shared<std::vector<Value>>());
    if (saved(ctx().Act)) {
        TBATR(oWin);
        if (hasTotalledColumns(*oWin)) TBICV(oWin);
        if (ctx().Act == "new") DBACT2KBD("anr");
    }
    ctx().Act = "rep";
    return false;
}

bool BrowseModule::Mcr() {
    if (noCurrentRow(boundTable())) {
        DBMSGERR(DFSTDMSG(1001));
        return false;
    }
    const bool totals = hasTotalledColumns(*oWin);
    if (totals) TBDCV(oWin);
    editForm("m", std::make_shared<std::vector<Value>>());
    if (totals) TBICV(oWin);
    if (saved(ctx().Act)) TBRTR(oWin);
    ctx().Act = "rep";
    return false;
}

bool BrowseModule::Ecr() {
    if (noCurrentRow(boundTable())) {
        DBMSGERR(DFSTDMSG(1002));
        return false;
    }
    if (!DFYESNO(DFSTDMSG(1000), false)) return false;
    const bool totals = hasTotalledColumns(*oWin);
    if (totals) TBDCV(oWin);
    if (deleteRow()) {
        TBETR(oWin);
    } else {
        const std::string why = deleteRefusedMessage(boundTable());
        if (noCurrentRow(boundTable())) {
            // Deleted elsewhere meanwhile: its neighbour takes its place.
            TBETR(oWin);
        } else {
            // Nothing was deleted: the row goes back into the totals and the
            // grid shows it as it is.
            if (totals) TBICV(oWin);
            TBRTR(oWin);
        }
        DBMSGERR(why);
    }
    return false;
}

void BrowseModule::setBrowseMembers(WindowObject& w, const std::string& title,
                                    const std::string& font) {
    w.W_TITLE = title;
    w.W_KEY = nullptr;
    w.W_FILTER = alwaysTrue();
    w.W_BREAK = alwaysFalse();
    w.W_MENUHIDDEN = false;
    w.W_COLORARRAY[0] = "N/W*";
    w.W_COLORARRAY[1] = "N/W*";
    w.W_COLORARRAY[2] = "W+/R";
    w.W_COLORARRAY[3] = "N/W*";
    w.COLORSPEC = "N/W*";
    w.W_LINECURSOR = true;
    w.W_ROWLINESEPARATOR = true;
    w.W_BORDERGAP[0] += 1;
    w.W_RELATIVEPOS[0] += 1;
    w.nTop += 1;
    w.lFullScreen = true;
    w.icon = 8001;
    if (!font.empty()) w.setFontCompoundName(font);
    w.W_MOUSEMETHOD = 499;
}

std::vector<MenuRow> BrowseModule::standardMenu(const StandardMenu& m) {
    auto msg = [&](std::size_t i) { return i < m.messages.size() ? m.messages[i] : std::string(); };
    auto help = [&](std::size_t i) { return i < m.helpIds.size() ? m.helpIds[i] : std::string(); };
    const Reach guarded = m.level1 ? Reach::Level1 : Reach::Usable;
    std::vector<MenuRow> rows = {
        // id, caption, action code, does, usable in, reach, status, help
        {"1", m.heading, "", Does::Heading, "iam", Reach::Usable, msg(0), help(0)},
        {"11", "Inserimento", "anr", Does::Insert, "i", guarded, msg(1), help(1)},
        {"12", "Modifica", "mcr", Does::Modify, "i", Reach::Usable, msg(2), help(2)},
        {"13", "Cancella", "ecr", Does::Delete, "i", guarded, msg(3), help(3)},
        {"14", "Ricerca", "win", Does::KeySearch, "i", Reach::Usable, msg(4), help(4)},
    };
    for (MenuRow& r : hiddenMenu(false)) rows.push_back(std::move(r));
    return rows;
}

ActionBlock BrowseModule::standardAction(Does does) {
    switch (does) {
        case Does::Insert:
            return [this] { Anr(); };
        case Does::Modify:
            return [this] { Mcr(); };
        case Does::Delete:
            return [this] { Ecr(); };
        case Does::KeySearch:
            return [this] { TBKEY(oWin); };
        default:
            return WindowModule::standardAction(does);
    }
}

bool BrowseModule::Exe(const Value& nTbOrd, ValueBlock bTbKey, LogicalBlock bTbFlt,
                       LogicalBlock bTbBrk, std::optional<std::string> cClose) {
    return WindowModule::Exe({.nTbOrd = nTbOrd,
                              .bTbKey = std::move(bTbKey),
                              .bTbFlt = std::move(bTbFlt),
                              .bTbBrk = std::move(bTbBrk),
                              .cClose = std::move(cClose)});
}

void addColumns(const WindowPtr& w, std::span<const ColumnRow> columns) {
    for (const ColumnRow& c : columns) {
        ValueBlock footer;
        if (c.footer[0]) footer = [text = std::string(c.footer)] { return Value(text); };
        TBADDCOLUMN(w, c.value, c.width, c.id, c.header, c.total, c.picture,
                    c.total ? c.picture : "", Value(), footer, c.e11[0] ? Value(c.e11) : Value(),
                    "", {"B+/W*", "BG/W*", "W+/BG"});
        if (w && c.total) engineOf(*w)->columns.back().sum = c.sum;
    }
}

}  // namespace corvenzia
