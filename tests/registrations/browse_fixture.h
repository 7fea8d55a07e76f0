// The registration browse tests: a working folder with every table, a
// scripted screen that also notes the default answer of each question, the
// user's level, rows and budget lines written straight into the tables, and
// an edit form that stands in for the registration form, so the browses'
// part of an insert or a modification can be driven exactly.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/shared_functions.h"
#include "data/data_folder.h"
#include "platform/data/db.h"
#include "platform/data/record_scope.h"
#include "platform/data/table.h"
#include "platform/forms/context.h"
#include "platform/forms/event_loop.h"
#include "platform/forms/menu.h"
#include "platform/forms/wiring.h"
#include "platform/runtime/functions.h"
#include "platform/scripted/scripted_screen.h"
#include "registrations/registration_browses.h"
#include "support/grid_lines.h"

namespace corvenzia::testing {

// The scripted screen, noting whether each yes/no question offered yes as its
// default answer.
class QuestionScreen : public ScriptedScreen {
  public:
    bool askYesNo(const std::vector<std::string>& lines, bool defaultYes) override {
        defaults.push_back(defaultYes);
        return ScriptedScreen::askYesNo(lines, defaultYes);
    }
    std::vector<bool> defaults;
};

struct Reg {
    std::string tipo = "S";
    std::string import = "0";
    std::string mese = "01", anno = "2026";
    std::string cencos = "C1", gruppo = "G1";
    std::string numero = "";  // empty: the next number
    std::string descr = "";
};

class RegistrationBrowseTest : public ::testing::Test {
  protected:
    void SetUp() override {
        setScreen(&screen_);
        installDataServices();
        setUserLevelSource([this] { return level_; });
        clearQueuedActions();
        ctx().Act.clear();
    }
    void TearDown() override {
        setRegistrationForm({});
        DBCLOSEALL();
        setScreen(nullptr);
        setUserLevelSource(nullptr);
        clearQueuedActions();
    }

    // Appends a row to the open DETTAGLI (opening it for the while when it is
    // not); returns its record number.
    long put(const Reg& r) {
        OpenTableList list;
        EXPECT_TRUE(DFUSE("DETTAGLI", Value(), list));
        const long rec = WITH_AREA("DETTAGLI", [&] {
            EXPECT_TRUE(DFNET("app"));
            write(r);
            DBCOMMIT();
            const long n = RECNO();
            DFNET("unl");
            return n;
        });
        DFCLOSE(list);
        return rec;
    }
    // Writes the fields of the selected, locked DETTAGLI row.
    void write(const Reg& r) {
        ++written_;
        FIELDPUT("REG_ANNO", Value("2026"));
        FIELDPUT("REG_NUMERO", Value(r.numero.empty() ? STRZERO(Decimal(written_), 5) : r.numero));
        FIELDPUT("DET_RIGA", Value("001"));
        FIELDPUT("DET_MESE", Value(r.mese));
        FIELDPUT("DET_ANNO", Value(r.anno));
        FIELDPUT("DET_TIPO", Value(r.tipo));
        FIELDPUT("DET_GRUPPO", Value(r.gruppo));
        FIELDPUT("DET_CENCOS", Value(r.cencos));
        FIELDPUT("DET_DESCR", Value(r.descr));
        FIELDPUT("DET_IMPORT", Value(*Decimal::parse(r.import)));
    }

    // A budget line whose actual of `month` (0-based) and CON_TOT hold `amount`.
    void putLine(const std::string& tipo, const std::string& cencos, const std::string& anno,
                 int month, const std::string& amount) {
        OpenTableList list;
        ASSERT_TRUE(DFUSE("BUDGET", Value(), list));
        WITH_AREA("BUDGET", [&] {
            ASSERT_TRUE(DFNET("app"));
            FIELDPUT("BUD_TIPO", Value(tipo));
            FIELDPUT("BUD_GRUPPO", Value("G1"));
            FIELDPUT("BUD_CENCOS", Value(cencos));
            FIELDPUT("BUD_ANNO", Value(anno));
            FIELDPUT(actualColumn(month), Value(*Decimal::parse(amount)));
            FIELDPUT("CON_TOT", Value(*Decimal::parse(amount)));
            DBCOMMIT();
            DFNET("unl");
        });
        DFCLOSE(list);
    }
    // CON_TOT of that line ("" when there is none).
    std::string lineTotal(const std::string& tipo, const std::string& cencos,
                          const std::string& anno) {
        OpenTableList list;
        EXPECT_TRUE(DFUSE("BUDGET", Value(), list));
        std::string out = WITH_AREA("BUDGET", [&] {
            std::string k = tipo + "G1   " + cencos + std::string(15 - cencos.size(), ' ') + anno;
            return DFS(2, Value(k)) ? FIELDGET("CON_TOT").number().toString(2) : std::string();
        });
        DFCLOSE(list);
        return out;
    }

    // Live DETTAGLI rows.
    int liveRows() {
        OpenTableList list;
        EXPECT_TRUE(DFUSE("DETTAGLI", Value(), list));
        Table* t = workspace().table("DETTAGLI");
        const uint32_t here = t->recNo();
        const int order = t->setOrder(0);
        int n = 0;
        for (t->goTop(); !t->eof(); t->skip(1)) ++n;
        t->setOrder(order);
        t->goTo(here);
        DFCLOSE(list);
        return n;
    }

    // Runs a browse until the script is over.
    static void run(const std::function<bool()>& browse) {
        try {
            browse();
        } catch (const ScriptExhausted&) {
        }
    }

    // A cell as the tests read it: trimmed, and a negative amount's
    // parentheses (which the picture puts at the edges of the field) closed
    // up around the number.
    static std::string cell(const std::string& shown) {
        std::string s = ALLTRIM(shown);
        if (!s.empty() && s[0] == '(') s = "(" + ALLTRIM(s.substr(1));
        return s;
    }
    // The grid of the window on top, each cell read as above, joined by "|".
    std::vector<std::string> grid() const { return gridLines(screen_, &cell); }
    // Column `header`'s cells, trimmed.
    std::vector<std::string> column(const std::string& header) const {
        std::vector<std::string> out;
        const WindowView* w = screen_.top();
        if (!w || !w->grid) return out;
        for (std::size_t c = 0; c < w->grid->columns.size(); ++c)
            if (w->grid->columns[c].header == header)
                for (const auto& r : w->grid->rows) out.push_back(cell(r[c]));
        return out;
    }
    // The totals line: "HEADER=total" for every totalled column, trimmed.
    std::string totals() const {
        std::string out;
        const WindowView* w = screen_.top();
        if (!w || !w->grid) return "(no grid)";
        for (const auto& c : w->grid->columns)
            if (c.totalled) out += (out.empty() ? "" : " ") + c.header + "=" + cell(c.total);
        return out;
    }
    MenuState menuState(const std::string& id) const {
        for (const auto& m : screen_.top()->menu)
            if (m.id == id) return m.state;
        ADD_FAILURE() << "no entry " << id;
        return MenuState::Hidden;
    }

    // A stand-in for the registration form. Adding, it appends `rows` (the
    // first stays current) and leaves `act`; modifying, it sets the current
    // row's amount to `amount` and leaves `act`. `opened` counts the openings
    // with their modes.
    struct FakeForm {
        std::vector<std::string> opened;
        std::vector<std::vector<Reg>> adds;  // one list of rows per opening, in order
        std::vector<std::string> acts;       // what each opening leaves in Act
        std::string amount;                  // the modification's new amount
    };
    void installForm(FakeForm& f) {
        setRegistrationForm([this, &f](ExeArgs a) {
            const std::string mode = a.cMode.value_or("i");
            const std::size_t i = f.opened.size();
            f.opened.push_back(mode);
            const std::string act = i < f.acts.size() ? f.acts[i] : "esc";
            WITH_AREA("DETTAGLI", [&] {
                if (act == "esc") return;
                if (mode == "a" && i < f.adds.size()) {
                    long first = 0;
                    for (const Reg& r : f.adds[i]) {
                        EXPECT_TRUE(DFNET("app"));
                        write(r);
                        DBCOMMIT();
                        if (!first) first = RECNO();
                        DFNET("unl");
                    }
                    if (first) DBGOTO(first);
                } else if (mode == "m") {
                    EXPECT_TRUE(DFNET("rec"));
                    FIELDPUT("DET_IMPORT", Value(*Decimal::parse(f.amount)));
                    DBCOMMIT();
                    DFNET("unl");
                }
            });
            ctx().Act = act;
            return act != "esc";
        });
    }

    DataFolder data_;
    QuestionScreen screen_;
    int level_ = 1;
    int written_ = 0;
};

}  // namespace corvenzia::testing
