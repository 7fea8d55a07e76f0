// The core fixture with what the data services need besides: a logged-in
// user of a given level, settings that are put back afterwards, RECOVER rows,
// and a look at DETTAGLI as a list of readable rows.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "core_fixture.h"
#include "platform/data/users.h"
#include "platform/forms/dflogin.h"
#include "platform/runtime/settings.h"

namespace corvenzia::testing {

// A row of RECOVER or DETTAGLI with all sixteen fields, as text.
struct FullRow {
    // Dates are eight-digit text such as "20260105", or "" for an empty date. Rows are compared as
    // text, so amounts must be written as rowsOf renders them: two decimals for import ("100.00")
    // and none for quote ("1").
    std::string anno, numero, riga, data, mese, detAnno, conto, tipo, gruppo, cencos, comm, serv,
        import, descr, quote, dataQ;
    bool operator==(const FullRow&) const = default;
};

inline std::ostream& operator<<(std::ostream& os, const FullRow& r) {
    return os << r.anno << "|" << r.numero << "|" << r.riga << "|" << r.data << "|" << r.mese << "|"
              << r.detAnno << "|" << r.conto << "|" << r.tipo << "|" << r.gruppo << "|" << r.cencos
              << "|" << r.comm << "|" << r.serv << "|" << r.import << "|" << r.descr << "|"
              << r.quote << "|" << r.dataQ;
}

class ServicesTest : public CoreTest {
  protected:
    // Settings is a single instance shared by the tests of one program, so a value left changed
    // would reach the next test. Settings and login are undone first, while what CoreTest set up
    // is still there.
    void TearDown() override {
        for (const auto& [key, value] : savedSettings_) Settings::instance().set(key, value);
        DFLOGOUT();
        CoreTest::TearDown();
    }

    void setSetting(const std::string& key, Value value) {
        Value before = Settings::instance().set(key, std::move(value));
        // try_emplace keeps the first value noted for a key: after A is set to B and then to C,
        // the map still holds A, and A is what TearDown restores.
        savedSettings_.try_emplace(key, before);
    }

    void loginWithLevel(int level) {
        std::string password = "Segreta-2026", error;
        const std::string name = "utente" + std::to_string(level);
        ASSERT_TRUE(addUser(name, password, level, error)) << error;
        // The credentials have to be waiting on the scripted screen before DFLOGIN asks for them.
        screen_.login(Credentials{name, "Segreta-2026"});
        ASSERT_TRUE(DFLOGIN());
        ASSERT_EQ(DFUSERLEV(), level);
    }

    // Text that is not empty must be a valid date, because the result of fromDtos is dereferenced
    // without a check.
    static Value dateOf(const std::string& dtos) {
        if (dtos.empty()) return Value(Date());
        return Value(*Date::fromDtos(dtos));
    }

    // Appends a full row to `table` (RECOVER or DETTAGLI) from this workstation.
    void putFull(const std::string& table, const FullRow& r) {
        // Collects what this call opens, so that DFCLOSE at the end closes by this list.
        OpenTableList own;
        ASSERT_TRUE(DFUSE(table, Value(), own));
        WITH_AREA(table, [&] {
            // The append must succeed before the first FIELDPUT, or the values would go into
            // whatever row is current. A failed ASSERT leaves only the lambda, so DFCLOSE still
            // runs.
            ASSERT_TRUE(DFNET("app"));
            FIELDPUT("REG_ANNO", r.anno);
            FIELDPUT("REG_NUMERO", r.numero);
            FIELDPUT("DET_RIGA", r.riga);
            FIELDPUT("REG_DATA", dateOf(r.data));
            FIELDPUT("DET_MESE", r.mese);
            FIELDPUT("DET_ANNO", r.detAnno);
            FIELDPUT("DET_CONTO", r.conto);
            FIELDPUT("DET_TIPO", r.tipo);
            FIELDPUT("DET_GRUPPO", r.gruppo);
            FIELDPUT("DET_CENCOS", r.cencos);
            FIELDPUT("DET_COMM", r.comm);
            FIELDPUT("DET_SERV", r.serv);
            FIELDPUT("DET_IMPORT", dec(r.import));
            FIELDPUT("DET_DESCR", r.descr);
            FIELDPUT("DET_QUOTE", dec(r.quote));
            FIELDPUT("DET_DAT_Q", dateOf(r.dataQ));
            DFNET("unl");
        });
        DFCLOSE(own);
    }

    // The live rows of `table` in natural order, trailing blanks removed.
    std::vector<FullRow> rowsOf(const std::string& table) {
        OpenTableList own;
        std::vector<FullRow> rows;
        EXPECT_TRUE(DFUSE(table, Value(), own));
        WITH_AREA(table, [&] {
            // Order 0 walks the rows as they were appended, which is the order the tests list them
            // in. The previous order is put back below for a caller that already has the table
            // open.
            const int before = ORDSETFOCUS(0);
            auto t = [](const char* f) { return RTRIM(FIELDGET(f).text()); };
            auto d = [](const char* f) { return RTRIM(FIELDGET(f).date().dtos()); };
            for (DBGOTOP(); !DBEOF(); DBSKIP(1))
                rows.push_back({t("REG_ANNO"), t("REG_NUMERO"), t("DET_RIGA"), d("REG_DATA"),
                                t("DET_MESE"), t("DET_ANNO"), t("DET_CONTO"), t("DET_TIPO"),
                                t("DET_GRUPPO"), t("DET_CENCOS"), t("DET_COMM"), t("DET_SERV"),
                                FIELDGET("DET_IMPORT").number().toString(2), t("DET_DESCR"),
                                FIELDGET("DET_QUOTE").number().toString(0), d("DET_DAT_Q")});
            ORDSETFOCUS(before);
        });
        DFCLOSE(own);
        return rows;
    }

    // Holds, for each changed key, the value from before the test touched it.
    std::map<std::string, Value> savedSettings_;
};

}  // namespace corvenzia::testing
