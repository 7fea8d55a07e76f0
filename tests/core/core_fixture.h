// A working folder with every table empty, one workstation over it and a
// scripted screen, plus the few writes the registration save cycle and the
// budget forms make, so the posting, the deletes and the rebuild can be driven
// exactly as those windows drive them.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <fstream>
#include <map>
#include <string>

#include "core/posting.h"
#include "core/shared_functions.h"
#include "data/data_folder.h"
#include "platform/data/db.h"
#include "platform/data/table.h"
#include "platform/runtime/functions.h"
#include "platform/screen.h"
#include "platform/scripted/scripted_screen.h"
#include "registrations/registration_save.h"

namespace corvenzia::testing {

// One registration row, as typed.
struct Row {
    std::string anno = "2026", numero = "00001", riga;  // riga empty: the next number
    std::string mese = "01", detAnno = "2026";
    std::string tipo = "S", gruppo = "G1", cencos = "C1";
    std::string import = "0";
    int quote = 1;  // monthly quotas, from the competence month of the year
};

// A registration row of one budget line (type, grouping, cost centre) with
// its year, month and amount; the rest as in Row.
inline Row registrationRow(const char* tipo, const char* gruppo, const char* cencos,
                           const char* anno, const char* mese, const char* import) {
    Row r;
    r.tipo = tipo;
    r.gruppo = gruppo;
    r.cencos = cencos;
    r.detAnno = anno;
    r.mese = mese;
    r.import = import;
    return r;
}

inline Decimal dec(const std::string& s) { return *Decimal::parse(s); }

// Actuals written as twelve months and a total, in cents text ("150.00").
inline Actuals actuals(std::array<const char*, 12> months, const char* total) {
    Actuals a;
    for (size_t m = 0; m < 12; ++m) a.month[m] = dec(months[m]);
    a.total = dec(total);
    return a;
}

inline std::string describe(const Actuals& a) {
    std::string s;
    for (const auto& m : a.month) s += m.toString(2) + " ";
    return s + "| " + a.total.toString(2);
}

class CoreTest : public ::testing::Test {
  protected:
    void SetUp() override { setScreen(&screen_); }
    void TearDown() override {
        DFCLOSE(list_);
        setScreen(nullptr);
    }

    // DETTAGLI open as a browse holds it (the caller's table).
    void openDettagli() { ASSERT_TRUE(DFUSE("DETTAGLI", Value(), list_)); }
    void openBudget() { ASSERT_TRUE(DFUSE("BUDGET", Value(), list_)); }
    static Table& dettagli() { return *workspace().table("DETTAGLI"); }

    // Writes `bytes`, right-aligned, into field `field` of row `rec` of the
    // open table's file, as another program or a damaged disk may leave it.
    void storeBytes(const char* table, long rec, const char* field, const std::string& bytes) {
        const DbfFile& f = workspace().table(table)->dbf();
        const Field& at = f.field(field);
        std::string padded(static_cast<size_t>(at.length) - bytes.size(), ' ');
        padded += bytes;
        std::fstream file(f.path(), std::ios::in | std::ios::out | std::ios::binary);
        file.seekp(static_cast<std::streamoff>(f.headerLength() +
                                               static_cast<uint64_t>(rec - 1) * f.recordLength() +
                                               static_cast<uint64_t>(at.offset)));
        file.write(padded.data(), static_cast<std::streamsize>(padded.size()));
    }

    // A budget line with its key, a budget of 1000 in January and the given
    // actuals; returns its record number.
    long addLine(const std::string& tipo, const std::string& gruppo, const std::string& cencos,
                 const std::string& anno, const Actuals& a = {}) {
        Reselect keep;
        OpenTableList own;
        EXPECT_TRUE(DFUSE("BUDGET", Value(), own));
        return WITH_AREA("BUDGET", [&] {
            EXPECT_TRUE(DFNET("app"));
            FIELDPUT("BUD_TIPO", tipo);
            FIELDPUT("BUD_GRUPPO", gruppo);
            FIELDPUT("BUD_CENCOS", cencos);
            FIELDPUT("BUD_ANNO", anno);
            FIELDPUT("BUD_GEN", Value(1000));
            FIELDPUT("BUD_TOT", Value(1000));
            for (int m = 0; m < 12; ++m) FIELDPUT(actualColumn(m), a.month[static_cast<size_t>(m)]);
            FIELDPUT("CON_TOT", a.total);
            const long rec = RECNO();
            DFNET("unl");
            DFCLOSE(own);
            return rec;
        });
    }

    // The actuals of the line with that key; empty Actuals when none.
    Actuals line(const std::string& tipo, const std::string& gruppo, const std::string& cencos,
                 const std::string& anno) {
        Reselect keep;
        OpenTableList own;
        EXPECT_TRUE(DFUSE("BUDGET", Value(), own));
        Actuals a = WITH_AREA("BUDGET", [&] {
            Actuals r;
            if (!DFS(2, key(tipo, 1) + key(gruppo, 5) + key(cencos, 15) + key(anno, 4))) return r;
            for (int m = 0; m < 12; ++m)
                r.month[static_cast<size_t>(m)] = FIELDGET(actualColumn(m)).number();
            r.total = FIELDGET("CON_TOT").number();
            return r;
        });
        DFCLOSE(own);
        return a;
    }

    static std::string key(const std::string& s, size_t width) {
        std::string k = s;
        k.resize(width, ' ');
        return k;
    }

    void writeFields(const Row& r) {
        FIELDPUT("REG_ANNO", r.anno);
        FIELDPUT("REG_NUMERO", r.numero);
        if (!r.riga.empty())
            FIELDPUT("DET_RIGA", r.riga);
        else if (FIELDGET("DET_RIGA").text() == "   ")
            FIELDPUT("DET_RIGA", STRZERO(Decimal(++rows_), 3));
        FIELDPUT("DET_MESE", r.mese);
        FIELDPUT("DET_ANNO", r.detAnno);
        FIELDPUT("DET_TIPO", r.tipo);
        FIELDPUT("DET_GRUPPO", r.gruppo);
        FIELDPUT("DET_CENCOS", r.cencos);
        FIELDPUT("DET_IMPORT", dec(r.import));
    }

    // A row written straight into DETTAGLI, not posted (as the import does).
    long putRow(const Row& r) {
        return WITH_AREA("DETTAGLI", [&] {
            EXPECT_TRUE(DFNET("app"));
            writeFields(r);
            DBCOMMIT();
            const long rec = RECNO();
            DFNET("unl");
            return rec;
        });
    }

    // Saving a new registration row: the DETTAGLI file lock, the appended
    // row, then its budget line (a lock request whose outcome is not tested),
    // the posting, and the releases. Returns the row's record number, 0 when
    // the file lock was refused.
    long saveNew(const Row& r) {
        DBSELECTAREA("DETTAGLI");
        if (!DDFILELOCK("lok", "DETTAGLI")) return 0;
        EXPECT_TRUE(DFNET("app"));
        writeFields(r);
        DBCOMMIT();
        const long rec = RECNO();
        EXPECT_TRUE(lockLineOf(dettagli(), false));
        postRow(dettagli());
        releaseLines();
        DDFILELOCK("unl", "DETTAGLI");
        DFNET("unl");
        return rec;
    }

    // Modifying a stored row: its lock from the start of the edit, the old
    // amount taken out under its line's lock (refused: nothing written), the
    // new values written and posted. False when a lock was refused.
    bool modify(long recno, const Row& r) {
        DBSELECTAREA("DETTAGLI");
        DBGOTO(recno);
        if (DFISDEL() || !DFNET("rec")) return false;
        if (DFISDEL()) {
            DFNET("unl");
            return false;
        }
        if (!lockLineOf(dettagli())) {
            DBSELECTAREA("DETTAGLI");
            DFNET("unl");
            return false;
        }
        reverseRow(dettagli());
        releaseLines();
        DBSELECTAREA("DETTAGLI");
        DBGOTO(recno);
        writeFields(r);
        DBCOMMIT();
        EXPECT_TRUE(lockLineOf(dettagli(), false));
        postRow(dettagli());
        releaseLines();
        DBSELECTAREA("DETTAGLI");
        DFNET("unl");
        return true;
    }

    // The registration form's own save of a new registration (numbered,
    // split, posted), with DETTAGLI open; the row locks are let go as the
    // form lets them go when its save is over.
    SaveResult saveRegistration(const Row& r) {
        RegistrationBuffers b;
        b.reg_anno = r.anno;
        b.reg_numero = r.numero;
        b.reg_data = Date(std::stoi(r.detAnno), std::max(1, std::min(12, std::stoi(r.mese))), 10);
        b.det_mese = r.mese;
        b.det_anno = r.detAnno;
        b.det_conto = "A100";
        b.det_tipo = r.tipo;
        b.det_gruppo = r.gruppo;
        b.det_cencos = r.cencos;
        b.det_comm = "";
        b.det_serv = "";
        b.det_import = dec(r.import);
        b.det_descr = "";
        b.det_quote = r.quote;
        b.det_dat_q = b.reg_data;
        SplitWork w;
        long rec = 0;
        DBSELECTAREA("DETTAGLI");
        const SaveResult result = saveNewRegistration(b, registrationKey(b), w, rec);
        DBSELECTAREA("DETTAGLI");
        DFNET("unl");
        return result;
    }

    // The registration form's own save of a modification of row `recno`: its
    // lock taken as the edit starts (a row locked or deleted elsewhere is not
    // modified: Busy), the amount, month and line of `r` saved.
    SaveResult modifyRegistration(long recno, const Row& r) {
        DBSELECTAREA("DETTAGLI");
        DBGOTO(recno);
        if (DBEOF() || DFISDEL() || !DFNET("rec")) return SaveResult::Busy;
        SaveResult result = SaveResult::Busy;
        if (!DFISDEL()) {
            RegistrationBuffers b;
            b.load();
            b.det_mese = r.mese;
            b.det_tipo = r.tipo;
            b.det_gruppo = r.gruppo;
            b.det_cencos = r.cencos;
            b.det_import = dec(r.import);
            result = saveModifiedRegistration(b, recno);
        }
        DBSELECTAREA("DETTAGLI");
        DFNET("unl");
        return result;
    }

    // The actuals of every BUDGET line, by its key (type, grouping, cost
    // centre, year), as describe() writes them.
    std::map<std::string, std::string> allActuals() {
        std::map<std::string, std::string> out;
        OpenTableList l;
        EXPECT_TRUE(DFUSE("BUDGET", Value(), l));
        for (DBGOTOP(); !DBEOF(); DBSKIP(1)) {
            Actuals a;
            for (int m = 0; m < 12; ++m)
                a.month[static_cast<size_t>(m)] = FIELDGET(actualColumn(m)).number();
            a.total = FIELDGET("CON_TOT").number();
            out[FIELDGET("BUD_TIPO").text() + FIELDGET("BUD_GRUPPO").text() +
                FIELDGET("BUD_CENCOS").text() + FIELDGET("BUD_ANNO").text()] = describe(a);
        }
        DFCLOSE(l);
        return out;
    }

    // Selects again, when it goes, the table selected when it was made.
    struct Reselect {
        std::string alias = ALIAS();
        ~Reselect() {
            if (!alias.empty()) DBSELECTAREA(alias);
        }
    };

    int rows_ = 0;
    DataFolder folder_;
    ScriptedScreen screen_;
    OpenTableList list_;
};

}  // namespace corvenzia::testing
