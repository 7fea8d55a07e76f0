// DETBRW3: the browse "Visualizzazione registrazioni". Seven columns of
// DETTAGLI with the total of the amounts, and the same insert, modify and
// delete as the browse "Registrazioni", usable at every user level (the
// registration form's own field rules still decide what a user may change).
// Only MyBrowse opens it.
#include "platform/data/db.h"
#include "platform/forms/browse.h"
#include "registrations/registration_browses.h"

namespace corvenzia {

namespace {

using registration_browse::det;

// Zero shows blank, a negative amount with its sign.
const char* const kAmount = "@ZE 999,999,999.99";

const ColumnRow kColumns[] = {
    // header, width, id, value, picture, total
    {"ANNO", 4, "REG_ANNO", [] { return det("REG_ANNO"); }, "!!!!"},
    {"N.", 5, "REG_NUMERO", [] { return det("REG_NUMERO"); }, "99999"},
    {"DATA REG.", 10, "REG_DATA", [] { return det("REG_DATA"); }, "99/99/9999"},
    {"DESCRIZIONE", 40, "DET_DESCR", [] { return det("DET_DESCR"); }, std::string(40, 'X')},
    {"CONTO", 10, "DET_CONTO", [] { return det("DET_CONTO"); }, "!!!!!!!!!!"},
    {"IMPORTO", 14, "DET_IMPORT", [] { return det("DET_IMPORT"); }, kAmount,
     [] { return det("DET_IMPORT"); }},
    {"CENTRO DI COSTO", 15, "DET_CENCOS", [] { return det("DET_CENCOS"); }, "!!!!!!!!!!!!!!!"},
};

struct DETBrw3 final : registration_browse::EditingBrowse {
    DETBrw3() : EditingBrowse("DETBrw3") {}

    std::vector<std::string> tables() const override { return {"DETTAGLI", "PIANO"}; }

    WindowPtr create() override { return TBBRWNEW(475, 5, 600, 800, 1, Value(), 1, "DETTAGLI"); }

    void build(WindowObject& w) override {
        setBrowseMembers(w, "Visualizzazione registrazioni", "");  // the default font
        addColumns(oWin, kColumns);
        addStandardMenu(
            w, editingMenu({"0029000087", "0029000088", "0029000089", "0029000090", "0029000097"},
                           false));
    }
};

DETBrw3& module() {
    static DETBrw3 m;
    return m;
}

}  // namespace

bool DETBrw3Exe(const Value& nTbOrd, ValueBlock bTbKey, LogicalBlock bTbFlt, LogicalBlock bTbBrk,
                std::optional<std::string> cClose) {
    return module().Exe(nTbOrd, std::move(bTbKey), std::move(bTbFlt), std::move(bTbBrk),
                        std::move(cClose));
}

}  // namespace corvenzia
