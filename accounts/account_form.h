// What the account edit form and the account record form share: the six edit
// buffers of PIANO, their add default and the field procedures with every
// rule and message. The edit form reserves its fields to level-1 users; the
// record form does not.
#pragma once

#include <string>
#include <vector>

#include "platform/forms/data_entry.h"

namespace corvenzia {

class AccountForm : public FormModule {
  public:
    AccountForm(std::string name, bool level1Only)
        : FormModule(std::move(name)), level1Only_(level1Only) {}

    // Edit buffers, one per field of PIANO, in field order.
    Value conto, pia_descr, pia_cencos, pia_comm, pia_tipo, pia_gruppo;

    // The field procedures, called with 1 before the field is entered, 2 when
    // it is left and 3 in the check pass; false refuses.
    bool CONTO(int nPrePost);
    bool PIA_DESCR(int nPrePost);
    bool PIA_CENCOS(int nPrePost);
    bool PIA_COMM(int nPrePost);
    bool PIA_TIPO(int nPrePost);
    bool PIA_GRUPPO(int nPrePost);

  protected:
    std::string formTable() const override { return "PIANO"; }
    std::vector<BufferField> bufferFields() override;
    void keyClash() override { CONTO(1); }
    bool deleteProcedure() override;

    // The validation block of a field: hands the call number to its procedure.
    ValidBlock fieldProcedure(const std::string& field) override;
    // The primary-key list: the one typed segment CONTO, width 10.
    void addAccountKey(WindowObject& w);
    // The grouping description of the buffer.
    Value groupDescription() const;

    // What both forms' windows start with: the plain members under the
    // title "Piano dei Conti", one page, the standard menu with these help
    // ids and the account key.
    void addCommonParts(WindowObject& w, bool menuHidden, const std::vector<std::string>& helpIds);
    // The frame around the fields.
    static BoxRow fieldsBox(const char* id, int row, int column) {
        return {id, row, column, 154, 536};
    }
    // The grouping description shown beside PIA_GRUPPO, at row 90.
    DisplayRow groupDescriptionRow(int column, int height) {
        return description(
            "GRU_DESCR", "PIANO-PIA_GRUPPO", [this] { return groupDescription(); }, 90, column,
            height, 326, 40, "");
    }

  private:
    // Phase 1 common to every field: false for users above level 1 where the
    // form reserves its fields to level 1.
    bool preStep() const;
    static bool siNo(const Value& buffer);

    bool level1Only_;
};

}  // namespace corvenzia
