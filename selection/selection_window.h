// What the three selection windows share: the activation (tables, one
// data-entry pass, the query options on confirmation, the window closed
// keeping its object), the query field list as module state, the range gets
// bound to it, and the field procedures of the range gets.
#pragma once

#include <string>
#include <vector>

#include "platform/forms/query.h"
#include "platform/forms/window_module.h"

namespace corvenzia::selection {

// What a get's field procedure does on leaving the get (2) and in the
// confirmation check (3).
enum class Check {
    None,       // takes anything its picture lets through
    Account,    // looked up in the chart of accounts PIANO
    CodeTable,  // checked against a code table
    Month,      // "1" becomes "01"; outside 01..12 refused
    Flag,       // a month flag: no field procedure at all
};

// One from/to range: the two query field entries and what the two gets share.
struct Range {
    const char* label;  // query label
    const char* field;  // field of the window's table
    const char* type;   // "C" or "D"
    int length;
    const char* prompt;  // the from-get's prompt ("da ...")
    int promptColumn;
    int width;  // of each get, pixels
    const char* picture;
    const char* secondPicture;  // "" for none
    const char* message;
    Check check;
    const char* codeTable;  // for Check::CodeTable
};

// Where the two gets of a range stand.
struct RangePlace {
    int row;
    int fromColumn;
    int toColumn;
    int toPromptColumn;  // of the to-get's prompt "a"
};

class SelectionWindow : public WindowModule {
  public:
    SelectionWindow(std::string name, std::string table, std::vector<std::string> tables);

    // The entry: one activation; true only when the user confirmed, and then
    // `aQryOpt` holds the query options. A nested call returns false at once
    // and touches neither the array nor Act.
    bool run(QueryOptions& aQryOpt);

    std::vector<QueryField> aQuery;
    std::vector<QueryItem> aSeq;

  protected:
    std::vector<std::string> tables() const override { return tables_; }
    void activate(const ExeArgs& args, const std::string& cClose) override;
    WindowPtr create() override;
    // The gets edit the query field list: get "cGetN" element 3 of entry N.
    GetSetBlock fieldBuffer(const std::string& id) override;
    ValidBlock fieldProcedure(const std::string& id) override;

    // The window's numbers, for TBBRWNEW.
    virtual void numbers(int& pos1, int& pos2, int& height, int& width) const = 0;
    // Sets the title of an activation before the window shows (none by default:
    // the title set at the build stays).
    virtual void retitle() {}
    // "Selezione di stampa " and the report's title.
    static std::string title();

    // Query field entries of a range (from, then to), appended to aQuery.
    void addRangeEntries(const Range& r);
    // A month flag's entry.
    void addFlagEntry(const char* month);
    // The from-get and the to-get of the range whose from-entry is `n`.
    static std::vector<FieldRow> rangeRows(const Range& r, const RangePlace& p, int n,
                                           std::array<const char*, 4> colours);

  private:
    // The field procedure of get n.
    bool procedure(int n, int nPrePost);

    std::string table_;
    std::vector<std::string> tables_;
    std::vector<Check> checks_;            // per entry
    std::vector<std::string> codeTables_;  // per entry
    QueryOptions* target_ = nullptr;
    bool confirmed_ = false;
};

// The id of get n: "cGet" and the number.
std::string getId(int n);

}  // namespace corvenzia::selection
