// The data-entry engine and the form variant of the window template.
//
// A form never edits its record in place: its edit cycle copies the record
// into edit buffers, TBGET lets the person edit the buffers field by field
// under the field procedures (called through the validation blocks with 1
// before a field is entered, 2 when it is left, 3 for every field in the check
// before a confirmation is accepted), and only a confirmed entry is locked,
// key-checked, appended and written back.
//
// Typed text is read back through the field's edit picture, as an input mask:
// "!" makes capitals, "9" admits digits only, a number is read with the
// separators its picture shows; a code of digits under a zero-filling display
// picture ("@0 99999") is stored zero-filled. A text the picture refuses is
// reported, the buffer keeps its value and the field's editor keeps the text.
//
// The engine alone knows which field has the cursor (rt.focus): a screen
// reports the field left with its text and where the cursor goes (the next or
// the previous field that accepts entry, or a field clicked), and hands over
// the text being edited with any other action; each move runs the procedure
// of the field left with 2 and of each field tried on the way with 1, once.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/forms/window.h"
#include "platform/forms/window_module.h"

namespace corvenzia {

// Runs one data-entry pass over the window's edited fields: true when the
// person confirmed ("wri" or "new") and the check pass accepted every field and
// `dcc`; false when the entry was abandoned ("esc"). The ending action code is
// left in ctx().Act. The pass starts on the first field that accepts entry
// after TBGETTOP, otherwise where the previous pass left the cursor.
bool TBGET(const WindowPtr& w, const LogicalBlock& dcc, const std::string& cState);
// Places the next pass on the first field (`modifying` as the forms pass it).
void TBGETTOP(const WindowPtr& w, bool modifying = false);
// The id of the field that has the cursor ("" when none).
std::string entryFocus(const WindowObject& w);

// Inherited values: an array of pairs {field name, value}. With 1 they go into
// the edit buffers of the fields of that name, with 2 into the fields of the
// selected table's current (new) row.
void TBINH(const WindowPtr& w, const Array& aInh, int when);

// The order-1 key built from the primary-key list: every segment's buffer
// taken at the segment's width.
Value TBPKEXP(const WindowPtr& w);

// True when no other row of the selected table holds `key` in index order
// `order` (a key shorter than the order's as its leading part); in state "m"
// the current row does not count, and the key it holds itself is free for
// it even when other rows share it.
// A key that is taken is reported. Neither the table's row nor its order moves.
bool DDPKCHK(int order, const Value& key, const Value& none, const std::string& cState);

// Fills the generated key segment `field` through `block` with the next free
// value: one above the highest value that rows with the same leading segments
// hold in index order `order`, zero-padded to the segment's width. Neither the
// table's row nor its order moves.
bool DFPKNEW(const GetSetBlock& block, int order, const std::string& field,
             const std::vector<KeySegment>& primaryKey, int n);

// Key search on the selected table (order 1 when it stands in natural order).
void DDKEY();
// Search window on the selected table: a list of rows around the current one,
// in index order 1; the row picked becomes current.
void DDWIN();
// The next / previous row of the window's record scope; at its ends the row
// stays.
void TBDOWN(const WindowPtr& w);
void TBUP(const WindowPtr& w);
// The first / last row of the window's record scope (the end position when
// the scope is empty).
void TBTOP(const WindowPtr& w);
void TBBOTTOM(const WindowPtr& w);

// The rules every form's field procedures share, each reporting its refusal:
// a required field is not empty (its caption and standard message 1003); an
// account type is required and is R (revenue) or S (cost).
bool requiredField(const Value& buffer, const std::string& caption);
bool accountTypeField(const Value& buffer, const std::string& caption);

// ---------------------------------------------------------------------------
// The form variant of the window template.
// ---------------------------------------------------------------------------
class FormModule : public WindowModule {
  public:
    using WindowModule::WindowModule;

    // In state "a" or "m": one edit cycle (its result in lastGet); otherwise
    // the loop, reloading the current record before every wait.
    void Ink() override;
    // Upw("#") redraws every control.
    void Upw(const std::string& cDisGrp = {}) override;
    // The edit cycle in state "a", "m" or "i": true when a record was written,
    // and in state "i" after loading. Loads the buffers (adding: from the add
    // defaults, addDefaults and the inherited values), locks a row to modify,
    // runs the entry and saves what was confirmed through save(), until the
    // save is done, abandoned or the entry is left.
    bool Get(const std::string& nGetState);
    // The form-level check (no form of the system has a rule there).
    virtual bool Dcc() { return true; }
    // Asks when `lAsk`, then calls the table's delete procedure; false when
    // the person declined.
    bool Del(bool lAsk = false);

    bool lastGet = false;

  protected:
    // An edit buffer and the field it is loaded from and written to; while
    // adding, a buffer with an add default takes it instead of the field.
    struct BufferField {
        std::string field;
        Value* buffer;
        std::optional<Value> addDefault = {};
    };

    virtual std::string formTable() const = 0;
    std::vector<std::string> tables() const override { return {formTable()}; }
    // The buffers in the order of the fields.
    virtual std::vector<BufferField> bufferFields() = 0;
    // After a key clash at the save: the key's last field procedure with 1.
    virtual void keyClash() {}

    // Hooks of the edit cycle.
    // A view-only form locks nothing and writes nothing: a confirmation is
    // refused with viewOnlyText().
    virtual bool viewOnly() const { return false; }
    virtual std::string viewOnlyText() const { return {}; }
    // Told when the row to modify is locked by another workstation.
    virtual std::string rowInUseText() const {
        return "Il record è in uso da un'altra postazione//La modifica non è possibile ora";
    }
    // Told when the row to modify was deleted by another workstation before
    // its lock was had: a deleted row is not edited (its values would be
    // written where no browse, report or total sees them); "" lets the
    // modification go on.
    virtual std::string rowDeletedText() const {
        return "Il record è già stato cancellato da un'altra postazione//La modifica non è "
               "possibile";
    }
    // Adding: the buffers' own defaults, after the add defaults of bufferFields.
    virtual void addDefaults() {}
    // The save of a confirmed entry, with the form table selected and the row
    // to modify (or the blank end position) current; nRec takes the row
    // written. Retry goes back into the entry with every typed value kept.
    enum class Saved { Yes, Retry, Abandoned };
    virtual Saved save();
    // Fields edit the form table's buffers.
    std::string fieldTable() const override { return formTable(); }
    GetSetBlock fieldBuffer(const std::string& field) override { return bufferOf(field); }
    // Steps of a form's own in a save. Adding: under the table lock before the
    // key check (numbering a generated key segment), and further key checks
    // after it (false: back into the entry, the lock released; the check
    // reports the clash itself). Adding and modifying: after the write and
    // its commit (a throw there counts as a failed save).
    virtual void underTableLock() {}
    virtual bool furtherKeyChecks() { return true; }
    virtual void afterWrite() {}
    // Writes the buffers into the current row (all of them, in field order,
    // unless the form writes otherwise); false when the form refused the
    // save with nothing written (back into the entry, as after a key clash).
    virtual bool writeFields();
    // The table's delete procedure on the current row.
    virtual bool deleteProcedure() = 0;
    // Record forms: Del builds the window when needed and resynchronises it
    // after a delete.
    virtual bool recordForm() const { return false; }

    // Act inside the table's work area; the record scope only in state "i".
    void activate(const ExeArgs& args, const std::string& cClose) override;
    // Act, inside the form table's work area when that table is open.
    void actInFormArea();

    // Insert, Modify, Delete, the searches and the record moves of a form.
    ActionBlock standardAction(Does does) override;

    // The standard form menu ("1", "11" .. "15", "16" and "17" for record
    // forms, Z1, Z2) with its help ids in menu order.
    static std::vector<MenuRow> standardMenu(const std::vector<std::string>& helpIds,
                                             bool recordForm);
    void addStandardMenu(WindowObject& w, const std::vector<std::string>& helpIds) {
        addMenu(w, standardMenu(helpIds, recordForm()));
    }
    // The primary-key list: the "globalexp" row, then the segments.
    static void addPrimaryKey(WindowObject& w, std::vector<KeySegment> segments);
    // The get/set block on a field's buffer (none: not a buffer of the form).
    GetSetBlock bufferOf(const std::string& field);
};

}  // namespace corvenzia
