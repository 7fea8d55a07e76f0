#include "platform/forms/dftabprint.h"

#include <algorithm>
#include <vector>

#include "platform/data/db.h"
#include "platform/forms/context.h"
#include "platform/forms/dftab_layout.h"
#include "platform/forms/messages.h"
#include "platform/print/print.h"
#include "platform/runtime/codepage.h"
#include "platform/runtime/functions.h"

namespace corvenzia {

namespace {

constexpr int kGap = 2;  // blank columns between two columns

// The module's state, kept for the whole run like a report's: the open-table
// list, the job, the band tree built once, and what the bands share while a
// run prints.
struct TabPrint {
    OpenTableList aFile;
    PrintConfig aBuffer;
    BandTree aVRec;
    std::vector<long> counts;  // entries printed, per table
    int current = -1;          // the table whose heading printed last
    bool inProgress = false;   // ... and whose count has not printed yet
    int width = 0;             // columns of the widest table

    static std::vector<int> columnsOf(const CodeTableLayout& l) {
        std::vector<int> at;
        int c = 0;
        for (const auto& col : l.columns) {
            at.push_back(c);
            c += std::max<int>(col.width, static_cast<int>(utf8Length(col.heading))) + kGap;
        }
        return at;
    }

    static int widthOf(const CodeTableLayout& l) {
        const std::vector<int> at = columnsOf(l);
        const auto& last = l.columns.back();
        return at.back() + std::max<int>(last.width, static_cast<int>(utf8Length(last.heading)));
    }

    // The table's name, its column headings and a rule, from row `row` of a band.
    void printHeadings(const CodeTableLayout& l, int row, const std::string& suffix) {
        DFPRINT(row, 0, "Tabella: " + l.title + " (" + l.table + ")" + suffix, {}, 1);
        const std::vector<int> at = columnsOf(l);
        for (size_t i = 0; i < l.columns.size(); ++i) DFPRINT(row + 1, at[i], l.columns[i].heading);
        DFPRINT(row + 2, 0, REPLICATE("─", widthOf(l)));
    }

    void pageHeader() {
        DFPRINT(0, 0, "STAMPA TABELLE", {}, 1);
        const std::string page = "Pag. " + std::to_string(DFPRNPAGE());
        DFPRINT(0, std::max(width - static_cast<int>(page.size()), 16), page);
        // A table that goes on from the page before is named again here.
        if (inProgress)
            printHeadings(codeTableLayouts()[static_cast<size_t>(current)], 2, " - segue");
    }

    void header(size_t t) {
        current = static_cast<int>(t);
        inProgress = true;
        printHeadings(codeTableLayouts()[t], 0, "");
    }

    void body(size_t t) {
        const CodeTableLayout& l = codeTableLayouts()[t];
        const std::vector<int> at = columnsOf(l);
        for (size_t i = 0; i < l.columns.size(); ++i)
            DFPRINT(0, at[i], RTRIM(FIELD(l.table, l.columns[i].field).text()));
    }

    void footer(size_t t) {
        const long n = counts[t];
        DFPRINT(0, 0,
                n == 0   ? std::string("Nessuna voce.")
                : n == 1 ? std::string("1 voce.")
                         : std::to_string(n) + " voci.");
        inProgress = false;
    }

    void createTree() {
        const auto& layouts = codeTableLayouts();
        counts.assign(layouts.size(), 0);
        width = 0;
        for (size_t t = 0; t < layouts.size(); ++t) {
            width = std::max(width, widthOf(layouts[t]));
            TableBand rec = DFVRCREATE();
            rec.table = layouts[t].table;
            rec.order = 1;
            rec.header = Band{[this, t] { header(t); }, 3, true, 0};
            rec.body.callback = [this, t] { body(t); };
            rec.body.height = 1;
            rec.footer = Band{[this, t] { footer(t); }, 2, true, 0};
            rec.clear = [this, t] { counts[t] = 0; };
            rec.add = [this, t] { ++counts[t]; };
            DFVRADDFLE(aVRec, {}, std::move(rec));
        }
    }

    void prepareJob() {
        aBuffer.jobName = "Stampa tabelle";
        aBuffer.pageHeader = [this] { pageHeader(); };
        aBuffer.pageHeaderHeight = 5;  // title, a blank row, and room for a table going on
        aBuffer.pageFooterHeight = 0;
        aBuffer.bandTree = &aVRec;
        current = -1;
        inProgress = false;
    }
};

TabPrint& module() {
    static TabPrint m;
    return m;
}

}  // namespace

bool DFTABPRINT() {
    auto envId = ctx().EnvId.declare("dfTabPrint");
    auto subId = ctx().SubId.declare("");
    TabPrint& m = module();
    const std::string selected = ALIAS();

    m.aBuffer = DFPRNCFG();
    bool ok = true;
    for (const auto& l : codeTableLayouts()) {
        if (!DFUSE(l.table, Value(1), m.aFile)) {
            ok = false;
            break;
        }
    }
    if (ok) {
        if (m.aVRec.empty()) m.createTree();
        DFUPDVR(m.aVRec);
        m.prepareJob();
        ok = DFPRNMENU(m.aBuffer);
        if (ok && !DFPRNSTART(m.aVRec)) {
            DBMSGERR("Stampa delle tabelle non riuscita.//" + lastPrintError());
            ok = false;
        }
    }
    DFCLOSE(m.aFile, true, true);
    if (!selected.empty() && hasWorkspace()) workspace().select(selected);
    return ok;
}

}  // namespace corvenzia
