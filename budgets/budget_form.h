// What the three budget forms share: the thirty edit buffers of a budget line,
// the field procedures with their rules and messages, the budget steps of the
// form variant's one edit cycle (the line key checked at an insert, what a
// save writes, the actuals of a line whose year changes) and the delete.
// Each form is a small module of its window tables over this base; the
// differences between them are the Rules below.
//
// Every field, insert, modification and delete of a budget form is for users
// of level 1: above it a form only shows its line (no record lock, nothing
// written), since a delete also deletes every registration of the line's
// cost centre, type and grouping.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "platform/forms/data_entry.h"
#include "platform/forms/window.h"

namespace corvenzia {

class BudgetForm : public FormModule {
  public:
    struct Rules {
        // BUD_TOT stands after the twelve actual months (load and write
        // order), not after the twelve budget months.
        bool totalAfterActuals = false;
        // The form edits the whole line: all thirty buffers are loaded and
        // written, and an insert tests the line key (order 2) after the
        // primary key. Otherwise the form holds the three key buffers only and
        // its save writes them with both totals summed from the stored months.
        bool wholeLine = true;
        // The form pages through the lines: its delete builds the window when
        // missing and resynchronises it afterwards.
        bool pages = true;
    };

    BudgetForm(std::string name, Rules rules) : FormModule(std::move(name)), rules_(rules) {}

    // Edit buffers, one per field of BUDGET.
    Value bud_cencos, bud_tipo, bud_gruppo, bud_anno;
    std::array<Value, 12> bud_month;  // bud_gen .. bud_dic
    Value bud_tot;
    std::array<Value, 12> con_month;  // con_gen .. con_dic
    Value con_tot;

    // The field procedures: 1 before the field is entered, 2 when it is
    // left, 3 in the check before the form is accepted; false refuses.
    bool BUD_CENCOS(int nPrePost);
    bool BUD_TIPO(int nPrePost);
    bool BUD_GRUPPO(int nPrePost);
    bool BUD_ANNO(int nPrePost);
    bool month(int nPrePost);  // every budget and actual month
    bool BUD_TOT(int nPrePost);
    bool CON_TOT(int nPrePost);

    // Deletes the current line with its registrations (asking first with
    // `lAsk`); false when there is no line, the user said no or is not
    // allowed, true otherwise. A refused delete is reported.
    bool remove(bool lAsk);

    // The line key of order 2: type, grouping, cost centre at 15, year.
    std::string lineKey() const;

    // The user may insert, modify and delete (level 1).
    static bool level1();

    // What a value display of a budget form shows, read from the buffers.
    enum class Shows {
        GroupingDescription,
        CostCentreDescription,
        TypeText,
        BudgetQuarter,
        ActualQuarter
    };
    struct ValueDisplay {
        const char* id;
        Shows shows;
        int quarter;  // 1 to 4 for the subtotals
        int row, column, height, width;
        const char* picture;
        const char* colour;  // the value's colour (the third of five)
        bool isVolatile;
        const char* font;
    };

  protected:
    std::string formTable() const override { return "BUDGET"; }
    std::vector<BufferField> bufferFields() override;
    ValidBlock fieldProcedure(const std::string& field) override;
    void keyClash() override;
    bool furtherKeyChecks() override;
    bool writeFields() override;
    bool deleteProcedure() override;
    bool recordForm() const override { return rules_.pages; }
    bool viewOnly() const override { return !level1(); }
    std::string viewOnlyText() const override;
    // The form without entry fields checks its keys before an insert.
    bool Dcc() override;
    // Insert, modify and delete keep the level-1 rule inside the operation;
    // the delete is the budget line's own.
    ActionBlock standardAction(Does does) override;

    // Window parts every budget form has, in the order they are built: the
    // members, the standard form menu with the level-1 rule on insert, modify
    // and delete, the primary-key list.
    void addCommonParts(WindowObject& w, bool menuHidden, const std::vector<std::string>& helpIds);
    // The value displays of a table, appended in its order.
    void add(WindowObject& w, std::span<const ValueDisplay> rows);
    using FormModule::add;

  private:
    // The level-1 rule inside an operation; the user is told when it refuses.
    static bool level1Operation();
    // True while modifying a stored line, whose cost centre, type and
    // grouping stay as stored.
    bool storedKeyField() const;
    static bool isFixedKey(const std::string& field);
    Decimal monthsSum(const std::array<Value, 12>& months) const;
    struct RegistrationsHeld;
    bool recomputeActuals(RegistrationsHeld& held);

    Rules rules_;
};

}  // namespace corvenzia
