// What the two budget statements share: the print job, the page header and
// footer, the column grid with its boxes, the heading rows of the title
// bands, the amount rows, the month flags, the signed amounts of a budget
// line and the month accumulators per group level. Each statement is a module
// of its own: its LM, RIGA, flags and accumulators are its own.
#pragma once

#include <array>
#include <string>

#include "platform/forms/report_template.h"
#include "platform/runtime/decimal.h"

namespace corvenzia::budget_report {

constexpr int kMonths = 12;
constexpr const char* kAmountPicture = "@) 99,999,999";

// The actual and the budget of each month, signed by type (revenues plus,
// every other type minus). Exact sums: nothing is rounded.
struct MonthSums {
    std::array<Decimal, kMonths> con{};
    std::array<Decimal, kMonths> bud{};
    void clear() { *this = MonthSums(); }
    void add(const MonthSums& o);
    Decimal conTotal() const;
    Decimal budTotal() const;
};

class BudgetReport : public ReportModule {
  public:
    // `firstLevel`: the lowest group level the report keeps sums for (0 in the
    // summary, 1 in the statement per cost centre).
    BudgetReport(std::string envId, std::string jobName, int order, int firstLevel);

  protected:
    std::vector<ReportTable> tables() const override { return {{"BUDGET", order_}}; }
    bool selection(QueryOptions& aQryOpt) override;
    // The twelve month flags read back from the selection window.
    void afterSelection() override;
    void prepareJob(PrintConfig& job) override;

    // Bands every budget page has.
    void PageHeader();
    void PageFooter();
    void ReportBanner() {}
    void ReportFooter() {}

    // The table band record over BUDGET in the report's order, its add
    // callback registered with level 0.
    TableBand budgetRecord(int setting3);
    // Appends the next group level: its key field, header and footer with their
    // heights, and the clear callback of its level.
    void addLevel(TableBand& rec, const char* keyField, PrintBlock header, int headerHeight,
                  PrintBlock footer, int footerHeight, bool newPage);

    // The totals callbacks: clear a level, add the current line to every level.
    void BUDGETClear(int nGroupLev, bool lIsPre);
    void BUDGETAdd(int nGroupLev, bool lIsPre);

    // A box of the kind at a band row and grid column, shifted by LM.
    void box(int row, int column, int kind, int width, int height, const char* picture = "@X");
    // The title bands' rows 4 to 9: month boxes and names, column boxes and
    // labels, and the column rules, RIGA + 4 rows high.
    void headingRows();
    // A row of 39 cell boxes, one over each column of the grid.
    void cellBoxRow(int row);
    // Description (or none) at column 1, then the 36 month cells and the totals.
    void amountRow(int row, const MonthSums& s);
    // The heading of a type section (capitals), the total line of a type and
    // the contribution margin line, from the sums of `level`.
    void typeHeading();
    void typeTotal(int level);
    void marginLine(int level);
    // A grouping's description and amounts on row 0.
    void groupingLine(const MonthSums& s);
    // The current line's signed amounts for the flagged months.
    MonthSums lineAmounts() const;
    // " Ricavi" or " Costi diretti" for the current line.
    static std::string typeText();
    // The from-year typed in the selection window, as typed.
    static std::string fromYear();

    std::array<MonthSums, 3> acc;  // per group level
    int LM = 0;
    int RIGA = 0;
    std::array<std::string, kMonths> flags;  // GEN .. DIC

  private:
    std::string jobName_;
    int order_;
    int firstLevel_;
};

}  // namespace corvenzia::budget_report
