// The report template, written once for every report of the system. A report
// module derives from ReportModule and supplies its tables, its band tree,
// the slots of its print job and its selection window; the base runs the
// driver: tables, band tree (built on the first call of the run and kept),
// title, then selection window, print dialog and print run, again and again
// until the user leaves the selection window.
//
// A module object lives for the whole run (a function-local static), so its
// open-table list, print-job configuration and band tree are module state:
//
//   struct Journal final : ReportModule {
//       Journal() : ReportModule("DETPr1", "PRIMA-NOTA") {}
//       std::vector<ReportTable> tables() const override { return {{"DETTAGLI", 4}}; }
//       void dfCreateGVr(BandTree& aVirRec) override { ... }
//       void prepareJob(PrintConfig& job) override { ... }
//       bool selection(QueryOptions& q) override { return DETQryExe(q); }
//   };
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/forms/query.h"
#include "platform/forms/tables.h"
#include "platform/print/band_tree.h"
#include "platform/runtime/value.h"

namespace corvenzia {

// The driver's arguments: print mode, the print dialog's three values, the
// selection switch and the caller's record scope. The menu gives none.
struct ReportArgs {
    int nMode = 1;
    Value nUserMenu = {};
    Value cIdPrinter = {};
    Value cIdPort = {};
    bool lQry = true;
    std::optional<int> nOrder = {};
    KeyBlock bKey = {};
    PrintCondition bFilter = {};
    PrintCondition bBreak = {};
};

// A table a report opens, with the index order it opens it in.
struct ReportTable {
    std::string table;
    int order = 0;
};

class ReportModule {
  public:
    ReportModule(std::string envId, std::string title)
        : envId_(std::move(envId)), title_(std::move(title)) {}
    virtual ~ReportModule() = default;
    ReportModule(const ReportModule&) = delete;
    ReportModule& operator=(const ReportModule&) = delete;

    // The driver. Returns true, also when nothing was printed.
    bool Exe(ReportArgs args = {});
    // Opens the report's tables in order; false at the first that does not
    // open (the data layer names it to the user).
    bool Dbf();

    // Module state: lives for the whole run.
    OpenTableList aFile;
    PrintConfig aBuffer;
    BandTree aVRec;

  protected:
    virtual std::vector<ReportTable> tables() const = 0;
    // Adds the report's table band record to the band tree (first call only).
    virtual void dfCreateGVr(BandTree& aVirRec) = 0;
    // Fills the job's slots (name, callbacks, heights) before the print dialog.
    virtual void prepareJob(PrintConfig& job) = 0;
    // Runs the report's selection window; true when the user confirmed.
    virtual bool selection(QueryOptions& aQryOpt) = 0;
    // After every selection, confirmed or not (the budget reports read their
    // month flags back here).
    virtual void afterSelection() {}

    // The slots of the print job, then the print dialog; true to print.
    bool RepIni(const ReportArgs& args);
    // The selection window and the hand-over of its query options: slots 66
    // and 67 and the band tree's record scope. False when the window was not
    // confirmed (left, or it could not open): the driver then stops.
    bool Qry();

    const std::string& envId() const { return envId_; }

  private:
    std::string envId_;
    std::string title_;
};

}  // namespace corvenzia
