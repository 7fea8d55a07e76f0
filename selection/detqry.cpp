// selection/detqry.cpp — the registration selection window over DETTAGLI,
// shared by the nine registration reports; its caption names the report that
// opened it.
#include "selection/selection.h"
#include "selection/selection_window.h"

namespace corvenzia {

namespace {

using selection::Check;
using selection::Range;
using selection::RangePlace;

constexpr std::array<const char*, 4> kGetColours = {"N/G", "", "[49-2-202]/[77-241-251]", ""};

// The eleven ranges in get order, each with the row of its pair.
struct PlacedRange {
    Range range;
    int row;
};
// clang-format off
const PlacedRange kRanges[] = {
    {{"ANNO", "REG_ANNO", "C", 4, "da ANNO REGISTRAZIONE", 8, 35, "!!!!", "", "ANNO", Check::None, nullptr}, 286},
    {{"PROGRESSIVO", "REG_NUMERO", "C", 5, "da PROGRESSIVO REG.", 24, 44, "99999", "@0 99999", "PROGRESSIVO", Check::None, nullptr}, 264},
    {{"DATA REG.NE", "REG_DATA", "D", 8, "da DATA REG.NE", 64, 80, "99/99/9999", "", "DATA REGISTRAZIONE", Check::None, nullptr}, 242},
    {{"MESE", "DET_MESE", "C", 2, "da MESE COMPETENZA", 32, 18, "!!", "", "MESE", Check::Month, nullptr}, 220},
    {{"ANNO", "DET_ANNO", "C", 4, "da ANNO COMPETENZA", 32, 35, "9999", "", "ANNO", Check::None, nullptr}, 198},
    {{"CONTO", "DET_CONTO", "C", 10, "da CONTO", 112, 96, "!!!!!!!!!!", "", "CONTO", Check::Account, nullptr}, 176},
    {{"CENTRO DI COSTO", "DET_CENCOS", "C", 15, "da CENTRO DI COSTO", 32, 136, "!!!!!!!!!!!!!!!", "", "CENTRO DI COSTO", Check::CodeTable, "TAB_CENC"}, 154},
    {{"COMMESSA", "DET_COMM", "C", 10, "da COMMESSA", 88, 96, "!!!!!!!!!!", "", "COMMESSA", Check::CodeTable, "TAB_COMM"}, 132},
    {{"SERVIZIO", "DET_SERV", "C", 5, "da SERVIZIO", 88, 56, "!!!!!", "", "SERVIZIO", Check::CodeTable, "TAB_SERV"}, 110},
    {{"TIPO CONTO", "DET_TIPO", "C", 1, "da TIPO CONTO", 72, 14, "!", "", "TIPO CONTO", Check::None, nullptr}, 88},
    {{"RAGGRUPPAMENTO", "DET_GRUPPO", "C", 5, "da RAGGRUPPAMENTO", 40, 56, "!!!!!", "", "RAGGRUPPAMENTO", Check::CodeTable, "TAB_GRUP"}, 66},
};
// clang-format on
constexpr int kRangeCount = static_cast<int>(std::size(kRanges));

const BoxRow kBox[] = {{"box0030", 60, 6, 264, 520}};
const ButtonRow kButtons[] = {
    {"but0031", "O^k", 22, 328, 22, 24, "wri", "m", ""},
    {"but0048", "A^bbandona", 22, 360, 22, 80, "esc", "m", "Abbandona"},
};

struct DETQry final : selection::SelectionWindow {
    DETQry() : SelectionWindow("DETQry", "DETTAGLI", {"DETTAGLI", "PIANO"}) {}

    void numbers(int& pos1, int& pos2, int& height, int& width) const override {
        pos1 = 56, pos2 = 48, height = 406, width = 536;
    }

    // The nine reports share the window: each activation names the report.
    void retitle() override { oWin->W_TITLE = title(); }
    void Upw(const std::string& cDisGrp) override {
        SelectionWindow::Upw(cDisGrp);
        retitle();
    }

    void build(WindowObject& w) override {
        for (const auto& r : kRanges) addRangeEntries(r.range);
        // Entry 1 at least its value, entry 2 at most its value, ... all joined.
        for (int n = 1; n <= 2 * kRangeCount; ++n) {
            aSeq.push_back(QueryItem::entry(n));
            aSeq.push_back(QueryItem::op(n % 2 ? ">=" : "<="));
            if (n < 2 * kRangeCount) aSeq.push_back(QueryItem::connector(".AND."));
        }

        setPlainMembers(w, title(), true);
        add(w, kBox);
        // Ten ranges, the two buttons, then the grouping pair: last in tab
        // order although it stands on the box's last row.
        auto gets = [&](int i) {
            add(w, rangeRows(kRanges[i].range, RangePlace{kRanges[i].row, 184, 384, 368}, 2 * i + 1,
                             kGetColours));
        };
        for (int i = 0; i < kRangeCount - 1; ++i) gets(i);
        add(w, kButtons);
        gets(kRangeCount - 1);
    }
};

DETQry& module() {
    static DETQry m;
    return m;
}

}  // namespace

bool DETQryExe(QueryOptions& aQryOpt) { return module().run(aQryOpt); }
const WindowPtr& DETQryAct() { return module().Act(); }

}  // namespace corvenzia
