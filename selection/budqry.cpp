// selection/budqry.cpp — the two budget selection windows over BUDGET: four
// from/to ranges and twelve month flags. They differ only in the order of
// their ranges; one builder serves both, each window keeping its own state.
#include "platform/forms/messages.h"
#include "selection/selection.h"
#include "selection/selection_window.h"

namespace corvenzia {

namespace {

using selection::Check;
using selection::Range;
using selection::RangePlace;

constexpr std::array<const char*, 4> kRangeColours = {"N/G", "G+/G", "N/W*", "W+/BG"};
constexpr std::array<const char*, 4> kFlagColours = {"N/N", "N/N", "GR+/G", "W+/BG"};

// clang-format off
const Range kYear = {"ANNO", "BUD_ANNO", "C", 4, "da ANNO", 104, 35, "!!!!", "", "ANNO", Check::None, nullptr};
const Range kType = {"TIPO CONTO", "BUD_TIPO", "C", 1, "da TIPO CONTO", 56, 14, "!", "", "TIPO CONTO", Check::None, nullptr};
const Range kGrouping = {"RAGGRUPPAMENTO", "BUD_GRUPPO", "C", 5, "da RAGGRUPPAMENTO", 24, 56, "!!!!!", "", "RAGGRUPPAMENTO", Check::CodeTable, "TAB_GRUP"};
// Cost-centre codes keep the case they are typed in.
const Range kCentre = {"CENTRO DI COSTO", "BUD_CENCOS", "C", 15, "da CENTRO DI COSTO", 16, 136, "XXXXXXXXXXXXXXX", "", "CENTRO DI COSTO", Check::CodeTable, "TAB_CENC"};
// clang-format on

// The places of the four range pairs, top down; a range takes the next place.
const int kRangeRows[] = {352, 330, 308, 286};

// The month grid, row by row (left name, then right name): entry n (9 to 20)
// and its name, its fixed text and where its flag stands. Odd entries are
// January to June, even ones July to December.
struct MonthRow {
    int entry;
    const char* name;
    TextRow say;
    int flagColumn;
};
const MonthRow kMonths[] = {
    {9, "GENNAIO", {"say0035", "GENNAIO", 200, 104, 18, 57}, 168},
    {10, "LUGLIO", {"say0041", "LUGLIO", 200, 288, 18, 53}, 344},
    {11, "FEBBRAIO", {"say0036", "FEBBRAIO", 178, 96, 18, 65}, 168},
    {12, "AGOSTO", {"say0043", "AGOSTO", 178, 288, 18, 53}, 344},
    {13, "MARZO", {"say0037", "MARZO", 156, 120, 18, 44}, 168},
    {14, "SETTEMBRE", {"say0045", "SETTEMBRE", 156, 264, 18, 73}, 344},
    {15, "APRILE", {"say0038", "APRILE", 134, 112, 18, 53}, 168},
    {16, "OTTOBRE", {"say0047", "OTTOBRE", 134, 280, 18, 57}, 344},
    {17, "MAGGIO", {"say0039", "MAGGIO", 112, 112, 18, 53}, 168},
    {18, "NOVEMBRE", {"say0049", "NOVEMBRE", 112, 272, 18, 65}, 344},
    {19, "GIUGNO", {"say0040", "GIUGNO", 90, 112, 18, 53}, 168},
    {20, "DICEMBRE", {"say0051", "DICEMBRE", 90, 272, 18, 65}, 344},
};

const BoxRow kBox[] = {{"box0018", 82, 6, 308, 488}};

void remindTheX() { DBMSGERR("Inserire una X per stampare il mese"); }

const ButtonRow kButtons[] = {
    {"but0001", "O^K", 22, 8, 22, 24, "wri", "m", "Registra e chiude"},
    {"but0059", "MESI DA STAMPARE (SELEZIONARE CON UNA X)", 242, 80, 22, 328, remindTheX, "iam",
     ""},
    {"but0002", "^Abbandona", 22, 40, 22, 80, "esc", "m", "Abbandona senza formulare la query"},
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
        for (const Range* r : ranges_) addRangeEntries(*r);
        for (int n = 9; n <= 20; ++n) addFlagEntry(kMonths[n - 9].name);
        // The sequence as the window hands it over: the ranges chained, then
        // each row of the month grid as two "C" operands and two connectors.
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
        add(w, kBox);
        std::vector<TextRow> names;
        for (const MonthRow& m : kMonths) names.push_back(m.say);
        add(w, names);
        add(w, kButtons);
        for (size_t i = 0; i < ranges_.size(); ++i)
            add(w, rangeRows(*ranges_[i], RangePlace{kRangeRows[i], 168, 344, 328},
                             static_cast<int>(2 * i + 1), kRangeColours));
        // The flags: the January-June column top down, then July-December.
        std::vector<FieldRow> flags;
        for (int column : {168, 344})
            for (const MonthRow& m : kMonths)
                if (m.flagColumn == column)
                    flags.push_back(FieldRow{.id = selection::getId(m.entry),
                                             .row = m.say.row,
                                             .column = column,
                                             .width = 10,
                                             .picture = "!",
                                             .message = m.name,
                                             .colours = kFlagColours,
                                             .in = "m"});
        add(w, flags);
        // A flag is 18 pixels high, a range get 22.
        for (auto& c : w.W_CONTROL)
            if (auto* g = std::get_if<GetControl>(&c); g && g->size.width == 10)
                g->size.height = 18;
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
