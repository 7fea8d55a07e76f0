// The registration form's tests: a working folder with every table, two
// accounts and the code tables they need, budget lines with known actuals,
// and the form opened as the registration browses open it (DETTAGLI and PIANO
// held open by the caller).
#pragma once

#include <array>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "core/shared_functions.h"
#include "forms/browse_data_fixture.h"
#include "platform/forms/messages.h"
#include "platform/runtime/picture.h"
#include "registrations/registration_save.h"
#include "registrations/registrations.h"

namespace corvenzia::testing {

using Typed = std::vector<std::pair<std::string, std::string>>;

inline Decimal cents(const std::string& s) { return *Decimal::parse(s); }

class RegistrationTest : public BrowseDataTest {
  protected:
    void SetUp() override {
        BrowseDataTest::SetUp();
        // Displays through pictures, as the application shows them.
        setDisplayFormatter([](const Value& v, const std::string& picture) {
            return picture.empty() ? v.text() : TRANSFORM(v, picture);
        });
        putCodeEntry("TAB_CENC", "C1", {{"CEN_DESCR", Value("Amministrazione")}});
        putCodeEntry("TAB_CENC", "C2", {{"CEN_DESCR", Value("Magazzino")}});
        putCodeEntry("TAB_COMM", "J1", {{"COM_DESCR", Value("Commessa Rossi")}});
        putCodeEntry("TAB_SERV", "SV1", {{"SERV_DES", Value("Pulizie")}});
        addAccounts({{"A100", "Cancelleria", "SI", "NO", "S", "G1"},
                     {"R200", "Vendite", "NO", "SI", "R", "G2"}});
    }
    void TearDown() override {
        setRowAppender({});
        setDisplayFormatter({});
        BrowseDataTest::TearDown();
    }

    // A registration row typed from the first field to the last, with
    // `changes` in place of the values given here (a field mapped to "-" is
    // not typed at all).
    static Typed row(const Typed& changes = {}) {
        Typed t = {{"REG_ANNO", "2005"},   {"REG_NUMERO", "00001"}, {"REG_DATA", "15-03-2005"},
                   {"DET_MESE", "03"},     {"DET_ANNO", "2005"},    {"DET_CONTO", "A100"},
                   {"DET_TIPO", "S"},      {"DET_GRUPPO", "G1"},    {"DET_CENCOS", "C1"},
                   {"DET_COMM", ""},       {"DET_SERV", "SV1"},     {"DET_IMPORT", "100,00"},
                   {"DET_DESCR", "Carta"}, {"DET_QUOTE", "1"},      {"DET_DAT_Q", "15-03-2005"}};
        for (const auto& [f, v] : changes)
            for (auto& [tf, tv] : t)
                if (tf == f) tv = v;
        Typed out;
        for (const auto& p : t)
            if (p.second != "-") out.push_back(p);
        return out;
    }
    // The fields of `typed` up to and including `last`.
    static Typed upTo(const Typed& typed, const std::string& last) {
        Typed out;
        for (const auto& p : typed) {
            out.push_back(p);
            if (p.first == last) break;
        }
        return out;
    }
    static void type(ScriptedScreen& s, const Typed& fields) {
        for (const auto& [f, v] : fields) s.type(f, v);
    }

    // Opens the form as a registration browse does: DETTAGLI and PIANO open
    // (DETTAGLI on record `recno`, 0 for where it stands), ("a") or ("m").
    // Runs until the script is over; true when the form ran.
    // `after` runs once the form has closed, while the tables are still open.
    bool openForm(const std::string& mode, long recno = 0,
                  const std::function<void()>& after = {}) {
        OpenTableList list;
        EXPECT_TRUE(DFUSE("DETTAGLI", Value(), list));
        EXPECT_TRUE(DFUSE("PIANO", Value(), list));
        DBSELECTAREA("DETTAGLI");
        if (recno) DBGOTO(recno);
        ExeArgs a;
        a.cMode = mode;
        if (mode == "a") a.arrInh = std::make_shared<std::vector<Value>>();
        bool ran = false;
        try {
            ran = DETEdbExe(a);
        } catch (const ScriptExhausted&) {
        }
        if (after) after();
        DFCLOSE(list);
        return ran;
    }

    // A budget line with its key and actuals ("0" for none given).
    static void addLine(const std::string& tipo, const std::string& gruppo,
                        const std::string& cencos, const std::string& anno,
                        std::array<const char*, 12> months = {}, const char* total = "0") {
        OpenTableList own;
        ASSERT_TRUE(DFUSE("BUDGET", Value(), own));
        ASSERT_TRUE(DFNET("app"));
        FIELDPUT("BUD_TIPO", tipo);
        FIELDPUT("BUD_GRUPPO", gruppo);
        FIELDPUT("BUD_CENCOS", cencos);
        FIELDPUT("BUD_ANNO", anno);
        for (int m = 0; m < 12; ++m)
            FIELDPUT(actualColumn(m),
                     Value(cents(months[static_cast<size_t>(m)] ? months[static_cast<size_t>(m)]
                                                                : "0")));
        FIELDPUT("CON_TOT", Value(cents(total)));
        DBCOMMIT();
        DFNET("unl");
        DFCLOSE(own);
    }

    // The actuals of a line as "month:amount ... tot:amount" for the months
    // that are not zero; "none" when the line does not exist.
    static std::string actuals(const std::string& tipo, const std::string& gruppo,
                               const std::string& cencos, const std::string& anno) {
        OpenTableList own;
        EXPECT_TRUE(DFUSE("BUDGET", Value(), own));
        std::string out = "none";
        const std::string key = PADR(tipo, 1) + PADR(gruppo, 5) + PADR(cencos, 15) + PADR(anno, 4);
        if (WITH_AREA("BUDGET", [&] { return DFS(2, Value(key)); })) {
            out.clear();
            for (int m = 0; m < 12; ++m) {
                const Decimal v = FIELD("BUDGET", actualColumn(m)).number();
                if (!v.isZero()) out += STRZERO(Decimal(m + 1), 2) + ":" + v.toString(2) + " ";
            }
            out += "tot:" + FIELD("BUDGET", "CON_TOT").number().toString(2);
        }
        DFCLOSE(own);
        return out;
    }

    // The live DETTAGLI rows in record order, as
    // "ANNO/NUMERO/RIGA MESE/ANNO CENCOS AMOUNT".
    static std::vector<std::string> stored() {
        std::vector<std::string> out;
        OpenTableList own;
        EXPECT_TRUE(DFUSE("DETTAGLI", Value(), own));
        Table* t = workspace().table("DETTAGLI");
        const long keep = t->eof() ? 0 : static_cast<long>(t->recNo());
        const int order = t->order();
        t->setOrder(0);
        for (t->goTop(); !t->eof(); t->skip(1))
            out.push_back(RTRIM(t->get("REG_ANNO").text()) + "/" +
                          RTRIM(t->get("REG_NUMERO").text()) + "/" +
                          RTRIM(t->get("DET_RIGA").text()) + " " + t->get("DET_MESE").text() + "/" +
                          t->get("DET_ANNO").text() + " " + RTRIM(t->get("DET_CENCOS").text()) +
                          " " + t->get("DET_IMPORT").number().toString(2));
        t->setOrder(order);
        if (keep) t->goTo(static_cast<uint32_t>(keep));
        DFCLOSE(own);
        return out;
    }

    // The record number of the row with that registration key.
    static long recordOf(const std::string& key) {
        OpenTableList own;
        EXPECT_TRUE(DFUSE("DETTAGLI", Value(), own));
        Table* t = workspace().table("DETTAGLI");
        const int order = t->setOrder(1);
        const long rec = t->seekValue(Value(key)) ? static_cast<long>(t->recNo()) : 0;
        t->setOrder(order);
        DFCLOSE(own);
        return rec;
    }

    // What a control of the window on top shows, trailing blanks cut.
    std::string shown(const std::string& id, const ScriptedScreen* on = nullptr) const {
        const ScriptedScreen& s = on ? *on : screen_;
        if (!s.top()) return "(no window)";
        for (const auto& c : s.top()->controls)
            if (c.id == id) return RTRIM(c.text);
        return "(no control " + id + ")";
    }
};

}  // namespace corvenzia::testing
