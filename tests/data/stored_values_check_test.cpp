// The start-up check of stored values: every value a row cannot be read as
// (a number that is not one, an impossible date) is named with its table,
// record and field; a deleted row's value does not count; a table without
// index orders that cannot be read at all is named too; a clean folder gives
// no message.
#include <gtest/gtest.h>

#include "data/data_folder.h"
#include "platform/data/field_scan.h"
#include "platform/scripted/scripted_screen.h"
#include "support/damaged_field.h"

using namespace corvenzia;
using corvenzia::testing::damageField;
using corvenzia::testing::DataFolder;

namespace {

void appendRows(const char* table, int n) {
    OpenTableList l;
    ASSERT_TRUE(DFUSE(table, Value(), l));
    for (int i = 0; i < n; ++i) {
        ASSERT_TRUE(DFNET("app"));
        FIELDPUT("BUD_CENCOS", "C" + std::to_string(i));
        FIELDPUT("CON_GEN", Value(Decimal(i)));
        DFNET("unl");
    }
    DFCLOSE(l);
}

}  // namespace

TEST(StoredValues, EveryDamagedValueIsNamedAndTheRestIsSilent) {
    DataFolder f;
    ScriptedScreen screen;
    setScreen(&screen);
    appendRows("BUDGET", 4);
    EXPECT_EQ(checkStoredValues(f.path()), "") << "a clean folder";

    const auto budget = f.path() / "BUDGET.DBF";
    damageField(budget, 2, "CON_GEN", "12x4.00");
    damageField(budget, 3, "CON_FEB", "--");
    // The fourth row is deleted: its damage does not count.
    damageField(budget, 4, "CON_MAR", "abc");
    {
        OpenTableList l;
        ASSERT_TRUE(DFUSE("BUDGET", Value(), l));
        DBGOTO(4);
        ASSERT_TRUE(DFNET("rec"));
        DBDELETE();
        DFNET("unl");
        DFCLOSE(l);
    }
    // RECOVER has no index orders, so only this check can name it.
    std::filesystem::resize_file(f.path() / "RECOVER.DBF", 40);

    const std::string said = checkStoredValues(f.path());
    EXPECT_EQ(said,
              "Le tabelle contengono 2 valori danneggiati: i campi indicati vanno corretti, o le "
              "tabelle ripristinate dalla copia di salvataggio. Finché restano danneggiati, le "
              "somme e le stampe che li comprendono sono rifiutate.//"
              "Tabella BUDGET: il record 2 ha un valore non numerico nel campo CON_GEN: "
              "\"12x4.00\"//"
              "Tabella BUDGET: il record 3 ha un valore non numerico nel campo CON_FEB: \"--\"");
    bool recoverNamed = false;
    for (const auto& e : screen.events())
        if (e.kind == ScreenEvent::Kind::Message && !e.lines.empty() &&
            e.lines[0] ==
                "La tabella RECOVER è danneggiata e va ripristinata dalla copia di "
                "salvataggio.")
            recoverNamed = true;
    EXPECT_TRUE(recoverNamed);
    setScreen(nullptr);
}

// A date and a number as the readings meet them: the typed error that names
// the table, the record and the field.
TEST(StoredValues, TheReadingsThrowTheTypedDamage) {
    DataFolder f;
    {
        OpenTableList l;
        ASSERT_TRUE(DFUSE("DETTAGLI", Value(), l));
        ASSERT_TRUE(DFNET("app"));
        FIELDPUT("REG_ANNO", "2026");
        DFNET("unl");
        DFCLOSE(l);
    }
    struct Case {
        const char* field;
        const char* bytes;
        const char* text;
    };
    for (const Case& c : {Case{"DET_IMPORT", "1.2.3",
                               "Tabella DETTAGLI: il record 1 ha un valore non numerico nel "
                               "campo DET_IMPORT: \"1.2.3\""},
                          Case{"REG_DATA", "20260230",
                               "Tabella DETTAGLI: il record 1 ha una data non valida nel "
                               "campo REG_DATA: \"20260230\""}}) {
        damageField(f.path() / "DETTAGLI.DBF", 1, c.field, c.bytes);
        OpenTableList l;
        ASSERT_TRUE(DFUSE("DETTAGLI", Value(), l));
        DBGOTO(1);
        try {
            FIELDGET(c.field);
            ADD_FAILURE() << c.field << " read without complaint";
        } catch (const DamagedField& e) {
            EXPECT_EQ(std::string(e.what()), c.text);
            EXPECT_EQ(e.table(), "DETTAGLI");
            EXPECT_EQ(e.recno(), 1u);
            EXPECT_EQ(e.field(), c.field);
        }
        DFCLOSE(l);
        damageField(f.path() / "DETTAGLI.DBF", 1, c.field, "");
    }
}
