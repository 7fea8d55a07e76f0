// selection/budqry.cpp — the two budget selection windows over BUDGET: four
// from/to ranges and twelve month flags. They differ only in the order of
// their ranges; one builder serves both, each window keeping its own state.
#include "platform/forms/event_loop.h"
#include "platform/forms/messages.h"
#include "selection/selection.h"
#include "selection/selection_window.h"

namespace corvenzia {

namespace {

using selection::Check;
using selection::Range;
using selection::RangePlace;

const std::vector<std::string> kRangeColours = {"N/G", "G+/G", "N/W*", "W+/BG"};
const std::vector<std::string> kFlagColours = {"N/N", "N/N", "GR+/G", "W+/BG"};
const std::vector<std::string> kButtonColours = {"W+/G", "N/G", "G+/G", "B/G", "W+/R", "G+/R"};

const Range kYear = {"ANNO", "BUD_ANNO", "C", 4, "da ANNO", 104, 35, "!!!!", "", "ANNO",
                     Check::None, nullptr};
const Range kType = {"TIPO CONTO", "BUD_TIPO", "C", 1, "da TIPO CONTO", 56, 14, "!", "",
                     "TIPO CONTO", Check::None, nullptr};
const Range kGrouping = {"RAGGRUPPAMENTO", "BUD_GRUPPO", "C", 5, "da RAGGRUPPAMENTO", 24, 56,
                         "!!!!!", "", "RAGGRUPPAMENTO", Check::CodeTable, "TAB_GRUP"};
// Cost-centre codes keep the case they are typed in.
const Range kCentre = {"CENTRO DI COSTO", "BUD_CENCOS", "C", 15, "da CENTRO DI COSTO", 16, 136,
                       "XXXXXXXXXXXXXXX", "", "CENTRO DI COSTO", Check::CodeTable, "TAB_CENC"};

// The places of the four range pairs, top down; a range takes the next place.
const int kRangeRows[] = {352, 330, 308, 286};

// The month grid: entry n (n = 9 .. 20), its name, its fixed text and the
// flag's place. Odd entries are January to June, even ones July to December.
struct MonthRow {
    int entry;
    const char* name;
    const char* sayId;
    int row;
    int sayColumn, sayWidth;
    int flagColumn;
};
const MonthRow kMonths[] = {
    {9, "GENNAIO", "say0035", 200, 104, 57, 168},    {10, "LUGLIO", "say0041", 200, 288, 53, 344},
    {11, "FEBBRAIO", "say0036", 178, 96, 65, 168},   {12, "AGOSTO", "say0043", 178, 288, 53, 344},
    {13, "MARZO", "say0037", 156, 120, 44, 168},     {14, "SETTEMBRE", "say0045", 156, 264, 73, 344},
    {15, "APRILE", "say0038", 134, 112, 53, 168},    {16, "OTTOBRE", "say0047", 134, 280, 57, 344},
    {17, "MAGGIO", "say0039", 112, 112, 53, 168},    {18, "NOVEMBRE", "say0049", 112, 272, 65, 344},
    {19, "GIUGNO", "say0040", 90, 112, 53, 168},     {20, "DICEMBRE", "say0051", 90, 272, 65, 344},
};

struct ButtonRow {
    const char* id;
    const char* caption;
    int row, column, height, width;
    const char* activeIn;
    const char* code;  // queued action; nullptr: the heading's reminder
    const char* message;
};
const ButtonRow kButtons[] = {
    {"but0001", "O^K", 22, 8, 22, 24, "m", "wri", "Registra e chiude"},
    {"but0059", "MESI DA STAMPARE (SELEZIONARE CON UNA X)", 242, 80, 22, 328, "iam", nullptr, ""},
    {"but0002", "^Abbandona", 22, 40, 22, 80, "m", "esc", "Abbandona senza formulare la query"},
};

class BudgetSelection final : public selection::SelectionWindow {
  public:
    BudgetSelection(const char* name, std::vector<const Range*> ranges)
        : SelectionWindow(name, "BUDGET", {"BUDGET"}), ranges_(std::move(ranges)) {}

  private:
    std::vector<const Range*> ranges_;

    void numbers(int& pos1, int& pos2, int& height, int& width) const override {
        pos1 = 56, pos2 = 64, height = 472, width = 504;
    }

    void build(WindowObject& w) override {
        aQuery.clear();
        for (const Range* r : ranges_) addRangeEntries(*r);
        // The month entries, in entry order (January, July, February ...).
        for (int n = 9; n <= 20; ++n) {
            const MonthRow& m = kMonths[n - 9];
            aQuery.push_back(QueryField{m.name, "'X '", Value(" "), "", "C", 1, 0, Value()});
            checks_.push_back(Check::None);
            codeTables_.push_back("");
        }
        // The sequence as the window hands it over: the ranges chained, then
        // each row of the month grid as two "C" operands and two connectors.
        aSeq.clear();
        for (int n = 1; n <= 8; ++n) {
            aSeq.push_back(QueryItem::entry(n));
            aSeq.push_back(QueryItem::op(n % 2 ? ">=" : "<="));
            if (n < 8) aSeq.push_back(QueryItem::connector(".AND."));
        }
        for (int n = 9; n <= 19; n += 2) {
            aSeq.push_back(QueryItem::entry(n));
            aSeq.push_back(QueryItem::op("C"));
            aSeq.push_back(QueryItem::entry(n + 1));
            aSeq.push_back(QueryItem::op("C"));
            aSeq.push_back(QueryItem::connector(".AND."));
            aSeq.push_back(QueryItem::connector(".AND."));
        }

        // The title is set once, from the report that builds the window.
        setPlainMembers(w, title(), true);

        BoxControl box;
        box.id = "box0018";
        box.style = 1;
        box.row = 82;
        box.column = 6;
        box.height = 308;
        box.width = 488;
        box.colours = {"W+/G", "B+/G", "N/G"};
        w.W_CONTROL.push_back(box);

        for (const MonthRow& m : kMonths) {
            SayControl s;
            s.id = m.sayId;
            s.text = m.name;
            s.row = m.row;
            s.column = m.sayColumn;
            s.colours = {"N/G"};
            s.size = {m.sayWidth, 18};
            w.W_CONTROL.push_back(std::move(s));
        }

        for (const ButtonRow& b : kButtons) {
            ButtonControl c;
            c.id = b.id;
            c.caption = b.caption;
            c.row = b.row;
            c.column = b.column;
            c.height = b.height;
            c.width = b.width;
            c.colours = kButtonColours;
            const std::string in = b.activeIn;
            c.active = [this, in] { return textIn(cState, in); };
            if (b.code) {
                const std::string code = b.code;
                c.action = [code] { DBACT2KBD(code); };
            } else {
                c.action = [] { DBMSGERR("Inserire una X per stampare il mese"); };
            }
            c.message = b.message;
            w.W_CONTROL.push_back(std::move(c));
        }

        for (size_t i = 0; i < ranges_.size(); ++i)
            addRangeGets(w, *ranges_[i], RangePlace{kRangeRows[i], 168, 344, 328},
                         static_cast<int>(2 * i + 1), kRangeColours);

        // The flags: the January-June column top down, then July-December.
        for (int column : {168, 344})
            for (const MonthRow& m : kMonths) {
                if (m.flagColumn != column) continue;
                const int entry = m.entry;
                GetControl g;
                g.id = selection::getId(entry);
                g.getSet = valueBlock(entry);
                g.row = m.row;
                g.column = m.flagColumn;
                g.editPicture = "!";
                g.message = m.name;
                g.colours = kFlagColours;
                g.size = {10, 18};
                w.W_CONTROL.push_back(std::move(g));
            }
    }
};

BudgetSelection& budQry() {
    static BudgetSelection m("BUDQry", {&kYear, &kType, &kGrouping, &kCentre});
    return m;
}

BudgetSelection& budQry2() {
    static BudgetSelection m("BUDQry2", {&kYear, &kCentre, &kType, &kGrouping});
    return m;
}

}  // namespace

bool BUDQryExe(QueryOptions& aQryOpt) { return budQry().run(aQryOpt); }
const WindowPtr& BUDQryAct() { return budQry().Act(); }

bool BUDQry2Exe(QueryOptions& aQryOpt) { return budQry2().run(aQryOpt); }
const WindowPtr& BUDQry2Act() { return budQry2().Act(); }

}  // namespace corvenzia
