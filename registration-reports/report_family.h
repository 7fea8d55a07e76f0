// What the nine registration reports share: the family table (names, title,
// job, page-header height and columns, line width, tables), the driver cycle,
// the print job, the hand-over of the selection, the common block of the page
// header (rows 0 to 10), the band-tree settings and the debit/credit totals per
// group level. Each report is a small module of its own bands on this base.
#pragma once

#include <initializer_list>
#include <string>
#include <vector>

#include "core/shared_functions.h"
#include "platform/forms/report_template.h"
#include "platform/print/print.h"
#include "platform/runtime/decimal.h"
#include "platform/runtime/value.h"
#include "registration-reports/registration_reports.h"

namespace corvenzia {
class DbfFile;
}

namespace corvenzia::regrep {

// The reports in the order of their main-menu entries "23" .. "2B".
enum class Report { Pr1, Pr1G, Pr2, Pr5, Pr3, Pr6, Pr7, Pr4, Pr4B };

// One row of the family table.
struct ReportSpec {
    const char* envId;      // EnvId while the report runs; its procedures' prefix
    const char* prog;       // title put into PROG (the selection window's caption)
    const char* jobName;    // print job (slot 57)
    int pageHeaderHeight;   // slot 49
    int ruleWidth;          // line width: the length of every rule
    int rulePiece;          // a rule prints in two pieces, this long first (0: one piece)
    const char* logo;       // bitmap of the working folder at row 0, column 0
    int d, d2, p, t;        // columns of "Data:"/"Pagina n.", the date, the page number, the title
    const char* pageTitle;  // row 5
    int s;                  // column of "DA" on row 6: the selection echo
    int order;              // DETTAGLI is opened and walked in this index order
    bool piano;             // PIANO is opened too, in order 1, for account descriptions
    bool banner;            // the print job sets the banner slots 42 to 47
    bool carries;           // FINE and the page-footer condition: totals carried page to page
    const char* amountPicture;
};

const ReportSpec& reportSpec(Report r);

// When a band prints: always, only on a row that has a cost centre, or never.
enum class When { Always, HasCostCentre, Never };

// Costs (DARE) and revenues (AVERE) per level: 0 the whole report, 1 the
// outermost group level and so on. A clear sets one level to zero; an add adds
// to every level at once.
class LevelTotals {
  public:
    explicit LevelTotals(int deepest) : dare_(deepest + 1), avere_(deepest + 1) {}
    void clear(int level) {
        if (level < 0 || level >= static_cast<int>(dare_.size())) return;  // a level it lacks
        dare_[level] = Decimal();
        avere_[level] = Decimal();
    }
    void add(Decimal dare, Decimal avere) {
        for (auto& d : dare_) d += dare;
        for (auto& a : avere_) a += avere;
    }
    Decimal dare(int level) const { return dare_.at(level); }
    Decimal avere(int level) const { return avere_.at(level); }
    // The balance printed beside a level's totals: revenues minus costs.
    Decimal balance(int level) const { return avere(level) - dare(level); }

  private:
    std::vector<Decimal> dare_, avere_;
};

class RegistrationReport : public ReportModule {
  public:
    RegistrationReport(Report which, int deepestLevel);

  protected:
    // The template's parts that the family fills from its table.
    std::vector<ReportTable> tables() const override;
    void prepareJob(PrintConfig& job) override;  // RepIni's slots
    bool selection(QueryOptions& aQryOpt) override;

    // One group level of the report's band table, outermost first.
    struct Level {
        const char* key;  // the DETTAGLI field whose change opens a new group
        PrintBlock header;
        int headerHeight;
        When headerWhen;
        PrintBlock footer;
        int footerHeight;
        When footerWhen;
        bool footerSetting;  // element 9
        bool newPage;        // element 12
    };

    // Builds the report's band tree; called once per run of the program.
    void dfCreateGVr(BandTree& aVirRec) override = 0;
    // The family's table band record with this body and these group levels.
    void createTree(BandTree& aVirRec, int bodyHeight, When bodyWhen,
                    const std::vector<Level>& levels);

    // Bands. The page header prints the common rows 0 to 10, then the
    // report's own rows from 11 on.
    virtual void PageHeaderRows() = 0;
    virtual void PageFooter() {}
    virtual void ReportFooter() {}
    virtual void DETTAGLIBody() {}
    virtual void DETTAGLIFooter() = 0;

    // Totals: level 0 the whole report.
    void DETTAGLIClear(int nGroupLev, bool lIsPre);
    virtual void DETTAGLIAdd(int nGroupLev, bool lIsPre);

    // Print helpers for the bands.
    struct Heading {
        int row, column;
        const char* text;
    };
    static void headings(std::initializer_list<Heading> list);
    // Rows 11 and 12 of the summaries and listings: the listing's column
    // headings (year, number, date, description, costs, revenues, balance),
    // printed although the summaries print no registration line, and a rule.
    void listingHeadings(int description, int costs, int revenues, int balance) const;
    void rule(int row) const;  // a rule of the report's width, in its pieces
    void amount(int row, int column, Decimal value, int flag = 0) const;
    // A field of the current DETTAGLI row, good until the same field is read
    // again (a band takes it straight to a print or a comparison).
    static const Value& det(const char* field);
    // A DETTAGLI field the bands read on every row, its place in the row
    // looked up once for a print run; read as det() reads it. A band keeps it
    // in a thread_local.
    class RowField {
      public:
        explicit RowField(const char* field) : field_(field) {}
        // A text field's text (det(field).text()), good until the next read.
        std::string_view text();
        // A numeric field's number (det(field).number()).
        Decimal number();

      private:
        // The open DETTAGLI when the field has the type; nullptr: read it by det().
        const DbfFile* bound(char type);
        const char* field_;
        uint64_t run_ = 0;
        const DbfFile* file_ = nullptr;
        size_t index_ = 0;
        char type_ = 0;
        std::string converted_;
    };
    // The columns of a body row: DETTAGLI fields printed at print columns in
    // their pictures. Each picture is read once, and each field's place in the
    // row looked up once for a print run; a date stored as on the row before
    // is shown as it was then. A band keeps its columns in a thread_local.
    class FieldColumns {
      public:
        struct Column {
            int column;
            const char* field;
            const char* picture;
        };
        FieldColumns(std::initializer_list<Column> columns);
        // Prints the current row's fields in their columns, on one row of the band.
        void print(int row);

      private:
        struct Prepared {
            int column;
            const char* field;
            PrintPicture picture;
            uint64_t run = 0;  // the print run the field's place was looked up for
            const DbfFile* file = nullptr;
            size_t index = 0;
            char type = 0;
            // The last date printed: as stored, the settings' state it was shown
            // under, and as shown.
            bool haveLast = false;
            std::string lastStored{}, lastText{};
            uint64_t lastSettings = 0;
        };
        std::vector<Prepared> columns_;
    };
    static bool hasCostCentre();
    // PIA_DESCR of the current row's account: seeks it in PIANO (order 1) and
    // reads the description, blank when no account has the code.
    static Value pianoDescription();

    const ReportSpec& spec;
    LevelTotals totals;
    // The current row's cost and revenue, read once by the add band, which
    // runs before the body prints the row.
    DebitCredit rowAmounts;
    bool FINE = false;  // the print has reached its end (reports that carry totals)

  private:
    // The open DETTAGLI file, with the field's place in its rows in `index`;
    // nothing when the table is not open or has no such field.
    static const DbfFile* detField(const char* field, size_t& index);
    void PageHeader();
    std::string ruleFirst_, ruleRest_;  // a rule in its pieces (see rulePiece)
    PrintPicture amountPicture_;        // spec.amountPicture
};

// The journal's and the ledger's totals carried from page to page: row 14 of
// every page header after the first ("RIPORTO"), the page footer ("TOTALE DA
// RIPORTARE", while the print has not reached its end) and the table footer
// ("TOTALI") print the running sums on one layout; the report footer marks
// the end, so the last page carries nothing forward.
class CarryingReport : public RegistrationReport {
  protected:
    struct Layout {
        int carriedLabel;  // column of "RIPORTO"
        int totalsLabel;   // column of "TOTALE DA RIPORTARE" and "TOTALI"
        int dare, avere;   // columns of the costs and the revenues
        int balance;       // column of the balance (revenues minus costs); 0: none
    };
    CarryingReport(Report which, const Layout& layout)
        : RegistrationReport(which, 0), layout_(layout) {}

    void dfCreateGVr(BandTree& aVirRec) override { createTree(aVirRec, 1, When::Always, {}); }
    // Rows 11 to 14 of the page header: the registration's columns (year,
    // number, date, description) followed by the report's own headings on
    // rows 11 and 12, a rule, and the carried totals.
    void registrationHeader(std::initializer_list<Heading> row11,
                            std::initializer_list<Heading> row12 = {});
    // The registration's columns of a body row, printed before the report's own.
    static void registrationColumns();
    void DETTAGLIFooter() override { closingBlock("TOTALI"); }
    void PageFooter() override { closingBlock("TOTALE DA RIPORTARE"); }
    void ReportFooter() override { FINE = true; }

  private:
    void totalsLine(int row, int labelColumn, const char* label, const char* picture);
    void closingBlock(const char* label);
    Layout layout_;
};

// The registration selection window's value of a control, read back by id
// for the page headers.
Value selectionValue(const std::string& id);

// Row 8 of the page header: "RICAVI" when both type bounds of the selection
// are "R", "COSTI" when both lie in "S"/"X", an empty text otherwise.
std::string typeRangeWord(const Value& from, const Value& to);
// Row 7's halves: prefix ("DA " or "A "), the first three letters of the
// month's name (blank for a number outside 1 to 12), "." and the year.
std::string monthEcho(const std::string& prefix, const Value& month, const Value& year);

}  // namespace corvenzia::regrep
