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

using registration_browse::Column;
using registration_browse::det;
using registration_browse::MenuRow;
using Does = MenuRow::Does;

// Zero shows blank, a negative amount with its sign.
const char* const kAmount = "@ZE 999,999,999.99";

const std::vector<Column>& columns() {
    static const std::vector<Column> c = {
        // header, width, id, value, picture, total, e11
        {"ANNO", 4, "REG_ANNO", [] { return det("REG_ANNO"); }, "!!!!", {}, ""},
        {"N.", 5, "REG_NUMERO", [] { return det("REG_NUMERO"); }, "99999", {}, ""},
        {"DATA REG.", 10, "REG_DATA", [] { return det("REG_DATA"); }, "99/99/9999", {}, ""},
        {"DESCRIZIONE", 40, "DET_DESCR", [] { return det("DET_DESCR"); }, std::string(40, 'X'), {}, ""},
        {"CONTO", 10, "DET_CONTO", [] { return det("DET_CONTO"); }, "!!!!!!!!!!", {}, ""},
        {"IMPORTO", 14, "DET_IMPORT", [] { return det("DET_IMPORT"); }, kAmount,
         [] { return det("DET_IMPORT"); }, ""},
        {"CENTRO DI COSTO", 15, "DET_CENCOS", [] { return det("DET_CENCOS"); }, "!!!!!!!!!!!!!!!", {}, ""},
    };
    return c;
}

const MenuRow kMenu[] = {
    // id, caption, action code, does, usable in, level 1, hidden, status, help
    {"1", "^File", "", Does::Heading, "iam", false, false, "Azioni sul file della browse", "0029000087"},
    {"11", "Inserimento", "anr", Does::Insert, "i", false, false, "Inserimento nuova riga", "0029000088"},
    {"12", "Modifica", "mcr", Does::Modify, "i", false, false, "Modifica riga", "0029000089"},
    {"13", "Cancella", "ecr", Does::Delete, "i", false, false, "Cancella la riga", "0029000090"},
    {"14", "Ricerca", "win", Does::Search, "i", false, false, "", "0029000097"},
    {"Z1", nullptr, "esc", Does::Leave, "iam", false, true, nullptr, ""},
};

struct DETBrw3 final : registration_browse::EditingBrowse {
    DETBrw3() : EditingBrowse("DETBrw3") {}

    std::vector<std::string> tables() const override { return {"DETTAGLI", "PIANO"}; }

    WindowPtr create() override { return TBBRWNEW(475, 5, 600, 800, 1, Value(), 1, "DETTAGLI"); }

    void build(WindowObject& w) override {
        setBrowseMembers(w, "Visualizzazione registrazioni", "");  // the default font
        registration_browse::addColumns(oWin, columns());
        registration_browse::addMenu(*this, kMenu);
    }
};

DETBrw3& module() {
    static DETBrw3 m;
    return m;
}

}  // namespace

bool DETBrw3Exe(const Value& nTbOrd, ValueBlock bTbKey, LogicalBlock bTbFlt, LogicalBlock bTbBrk,
                std::optional<std::string> cClose) {
    return module().Exe({.nTbOrd = nTbOrd,
                         .bTbKey = std::move(bTbKey),
                         .bTbFlt = std::move(bTbFlt),
                         .bTbBrk = std::move(bTbBrk),
                         .cClose = std::move(cClose)});
}

}  // namespace corvenzia
