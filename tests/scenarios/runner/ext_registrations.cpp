// Scenario steps for the registration form and the actuals it posts.
//
// Folder:
//   folder registrations   every table of the dictionary, with
//                          accounts   A100 "Cancelleria" (S, G1, cost centre SI, job order NO)
//                                     R200 "Vendite"     (R, G2, cost centre NO, job order SI)
//                          TAB_GRUP   G1 "Spese generali", G2 "Ricavi di vendita"
//                          TAB_CENC   C1 "Amministrazione", C2 "Magazzino"
//                          TAB_COMM   J1 "Commessa Rossi"
//                          TAB_SERV   SV1 "Pulizie"
//                          BUDGET     S G1 C1 2005 with CON_MAR 50.00 and CON_TOT 120.00,
//                                     S G1 C2 2005 with no actuals
// Program:
//   start registrations    a tooling window "Registrazioni di prova" that holds
//                          DETTAGLI and PIANO open as the registration browses do:
//                          11 "^Inserimento"  the form in "a", again after every
//                                             insertion saved with "new"
//                          12 "^Modifica"     asks the registration key (year,
//                                             number, row) and opens the form in "m"
//                          13 "^Aggiorna consuntivo"  the rebuild of the actuals
// Steps:
//   workstation N saves FIELD "value" ...   another workstation saves a new
//                          registration row through the save cycle (numbered,
//                          split and posted as the form's save does); fields not
//                          given are empty, DET_QUOTE is 1
//   expect registration "KEY" FIELD "value" the row with that registration key
//                          holds the value (amounts with two decimals, dates
//                          dd-mm-yyyy, texts without trailing blanks)
//   expect registrations N                  DETTAGLI has N rows not marked deleted
//   expect actual TIPO GRUPPO CENCOS ANNO FIELD "value" | none
//                          the budget line with that key holds the value, or
//                          there is no such line
//   expect unlocked        another workstation can lock the DETTAGLI and the
//                          BUDGET files (no file or row lock is left)
#include <map>
#include <memory>

#include "core/rebuild.h"
#include "core/shared_functions.h"
#include "platform/data/cdx_store.h"
#include "platform/data/code_tables.h"
#include "platform/data/db.h"
#include "platform/data/dd.h"
#include "platform/data/record_scope.h"
#include "platform/data/table.h"
#include "platform/data/workspace.h"
#include "platform/forms/context.h"
#include "platform/forms/menu.h"
#include "platform/forms/messages.h"
#include "platform/forms/wiring.h"
#include "platform/runtime/functions.h"
#include "platform/runtime/picture.h"
#include "registrations/registration_save.h"
#include "registrations/registrations.h"
#include "tests/scenarios/runner/runner_tables.h"
#include "tests/scenarios/runner/scenario.h"

namespace corvenzia::scenario {
namespace {

namespace fs = std::filesystem;

struct Run {
    fs::path folder;
    std::unique_ptr<Workspace> program;
    std::map<std::string, std::unique_ptr<Workspace>> others;
};

Run& run() {
    static Run r;
    return r;
}

Decimal amount(const char* text) { return *Decimal::parse(text); }

void prepareFolder(const fs::path& folder, const std::vector<std::string>& args) {
    if (!args.empty()) throw std::runtime_error("folder registrations takes no arguments");
    createMissingTables(folder);
    Workspace ws(folder);
    setWorkspace(&ws);
    struct Back {
        ~Back() { setWorkspace(nullptr); }
    } back;
    putCodeEntry("TAB_GRUP", "G1", {{"GRU_DESCR", Value("Spese generali")}});
    putCodeEntry("TAB_GRUP", "G2", {{"GRU_DESCR", Value("Ricavi di vendita")}});
    putCodeEntry("TAB_CENC", "C1", {{"CEN_DESCR", Value("Amministrazione")}});
    putCodeEntry("TAB_CENC", "C2", {{"CEN_DESCR", Value("Magazzino")}});
    putCodeEntry("TAB_COMM", "J1", {{"COM_DESCR", Value("Commessa Rossi")}});
    putCodeEntry("TAB_SERV", "SV1", {{"SERV_DES", Value("Pulizie")}});
    appendRow("PIANO", {{"CONTO", "A100"},
                        {"PIA_DESCR", "Cancelleria"},
                        {"PIA_CENCOS", "SI"},
                        {"PIA_COMM", "NO"},
                        {"PIA_TIPO", "S"},
                        {"PIA_GRUPPO", "G1"}});
    appendRow("PIANO", {{"CONTO", "R200"},
                        {"PIA_DESCR", "Vendite"},
                        {"PIA_CENCOS", "NO"},
                        {"PIA_COMM", "SI"},
                        {"PIA_TIPO", "R"},
                        {"PIA_GRUPPO", "G2"}});
    appendRow("BUDGET", {{"BUD_CENCOS", "C1"},
                         {"BUD_TIPO", "S"},
                         {"BUD_GRUPPO", "G1"},
                         {"BUD_ANNO", "2005"},
                         {"CON_MAR", Value(amount("50.00"))},
                         {"CON_TOT", Value(amount("120.00"))}});
    appendRow(
        "BUDGET",
        {{"BUD_CENCOS", "C2"}, {"BUD_TIPO", "S"}, {"BUD_GRUPPO", "G1"}, {"BUD_ANNO", "2005"}});
    DBCLOSEALL();
}

// The tooling window: the registration browses' part in opening the form.
struct Registrations final : WindowModule {
    Registrations() : WindowModule("ProveRegistrazioni") {}
    std::vector<std::string> tables() const override { return {"DETTAGLI", "PIANO"}; }
    WindowPtr create() override { return TBBRWNEW(510, 16, 570, 724, 2); }
    void build(WindowObject& w) override {
        setPlainMembers(w, "Registrazioni di prova", false);
        using namespace menu_state;
        auto& m = w.W_MENUARRAY;
        DFMENUADD(
            m, "1", 1, usableIn(cState, "i"), Value(), "^Registrazioni", "",
            [] { DBMSGERR(DFSTDMSG(1005)); }, "", "", false);
        DFMENUADD(
            m, "11", 1, usableIn(cState, "i"), Value(), "^Inserimento", "",
            [] {
                do {
                    ExeArgs a;
                    a.cMode = "a";
                    a.arrInh = std::make_shared<std::vector<Value>>();
                    ctx().Act.clear();
                    DETEdbExe(a);
                } while (ctx().Act == "new");
            },
            "", "", false);
        DFMENUADD(
            m, "12", 1, usableIn(cState, "i"), Value(), "^Modifica", "",
            [] {
                auto key = screen().askText("Registrazione (anno, numero, riga)", "", "");
                if (!key) return;
                DBSELECTAREA("DETTAGLI");
                const int order = ORDSETFOCUS(1);
                const bool found = DBSEEK(Value(*key));
                ORDSETFOCUS(order);
                if (!found) {
                    DBMSGERR("Nessuna registrazione " + *key);
                    return;
                }
                ExeArgs a;
                a.cMode = "m";
                DETEdbExe(a);
            },
            "", "", false);
        DFMENUADD(
            m, "13", 1, usableIn(cState, "i"), Value(), "^Aggiorna consuntivo", "",
            [] { AGGIORNA(); }, "", "", false);
        addHiddenEntries(w, false);
    }
};

void startProgram(RunContext& rc) {
    Run& r = run();
    r.others.clear();
    setWorkspace(nullptr);
    r.program.reset();
    r.folder = rc.setup.folder;
    createMissingTables(r.folder);
    r.program = std::make_unique<Workspace>(r.folder);
    r.program->setLockWaitMs(50);
    setWorkspace(r.program.get());
    installDataServices();
    setDisplayFormatter([](const Value& v, const std::string& picture) {
        return picture.empty() ? v.text() : TRANSFORM(v, picture);
    });
    static Registrations window;
    window.Exe();
}

// Runs `f` as workstation `n` (its own handles on the scenario's folder).
template <class F>
void asStation(const std::string& n, F&& f) {
    Run& r = run();
    if (!r.program) throw StepFailure("no program has opened the working folder");
    auto& ws = r.others[n];
    if (!ws) {
        ws = std::make_unique<Workspace>(r.folder);
        ws->setLockWaitMs(50);
    }
    setWorkspace(ws.get());
    struct Back {
        ~Back() { setWorkspace(run().program.get()); }
    } back;
    f(*ws);
}

std::string shown(const Value& v) {
    if (v.isNumber()) return v.number().toString(2);
    if (v.isDate()) return DTOC(v.date());
    return RTRIM(v.text());
}

void workstationSaves(const Step& st, RunContext&) {
    if (st.args.size() < 2 || st.args[1] != "saves" || st.args.size() % 2 != 0)
        throw StepFailure("workstation N saves FIELD \"value\" ...");
    asStation(st.args[0], [&](Workspace&) {
        RegistrationBuffers b;
        for (auto& s : b.slots()) *s.buffer = Value(std::string());
        b.reg_data = Date();
        b.det_dat_q = Date();
        b.det_import = Decimal();
        b.det_quote = 1;
        for (std::size_t i = 2; i + 1 < st.args.size(); i += 2) {
            const std::string& f = st.args[i];
            const std::string& v = st.args[i + 1];
            Value* buffer = nullptr;
            for (auto& s : b.slots())
                if (f == s.field) buffer = s.buffer;
            if (!buffer) throw StepFailure("no field " + f);
            PictureInput in = parsePictureInput(v, "", buffer->kind());
            if (!in) throw StepFailure(f + ": " + in.error);
            *buffer = *in.value;
        }
        OpenTableList l;
        if (!DFUSE("DETTAGLI", Value(), l)) throw StepFailure("DETTAGLI does not open");
        SplitWork w;
        long rec = 0;
        const SaveResult r = saveNewRegistration(b, registrationKey(b), w, rec);
        DFCLOSE(l);
        if (r != SaveResult::Saved) throw StepFailure("the save was refused");
    });
}

void expectRegistration(const Step& st, RunContext&) {
    if (st.args.size() != 3) throw StepFailure("expect registration \"KEY\" FIELD \"value\"");
    asStation("lettore", [&](Workspace& ws) {
        OpenTableList l;
        if (!ws.use("DETTAGLI", Value(), l)) throw StepFailure("DETTAGLI does not open");
        Table& t = *ws.table("DETTAGLI");
        t.setOrder(1);
        const bool found = t.seekValue(Value(st.args[0])) &&
                           RTRIM(t.keyOf(1)) == RTRIM(KeyExpression::fromValue(Value(st.args[0])));
        const std::string got = found ? shown(t.get(st.args[1])) : std::string();
        ws.close(l);
        if (!found) throw StepFailure("no row with the key \"" + st.args[0] + "\"");
        if (got != st.args[2]) throw StepFailure(st.args[1] + " holds \"" + got + "\"");
    });
}

void expectRegistrations(const Step& st, RunContext&) {
    if (st.args.size() != 1) throw StepFailure("expect registrations N");
    asStation("lettore", [&](Workspace& ws) {
        OpenTableList l;
        if (!ws.use("DETTAGLI", Value(), l)) throw StepFailure("DETTAGLI does not open");
        Table& t = *ws.table("DETTAGLI");
        t.setOrder(0);
        long n = 0;
        for (t.goTop(); !t.eof(); t.skip(1)) ++n;
        ws.close(l);
        if (std::to_string(n) != st.args[0])
            throw StepFailure("DETTAGLI has " + std::to_string(n) + " rows");
    });
}

void expectActual(const Step& st, RunContext&) {
    const bool none = st.args.size() == 5 && !st.quoted[4] && st.args[4] == "none";
    if (st.args.size() != 6 && !none)
        throw StepFailure("expect actual TIPO GRUPPO CENCOS ANNO FIELD \"value\" | none");
    const std::string key =
        PADR(st.args[0], 1) + PADR(st.args[1], 5) + PADR(st.args[2], 15) + PADR(st.args[3], 4);
    asStation("lettore", [&](Workspace& ws) {
        OpenTableList l;
        if (!ws.use("BUDGET", Value(), l)) throw StepFailure("BUDGET does not open");
        Table& t = *ws.table("BUDGET");
        t.setOrder(2);
        const bool found =
            t.seekValue(Value(key)) && t.keyOf(2) == KeyExpression::fromValue(Value(key));
        const std::string got = found && !none ? shown(t.get(st.args[4])) : std::string();
        ws.close(l);
        if (none) {
            if (found) throw StepFailure("the line exists");
            return;
        }
        if (!found) throw StepFailure("no budget line \"" + key + "\"");
        if (got != st.args[5]) throw StepFailure(st.args[4] + " holds \"" + got + "\"");
    });
}

void expectUnlocked(const Step& st, RunContext&) {
    if (!st.args.empty()) throw StepFailure("expect unlocked");
    asStation("controllo", [&](Workspace& ws) {
        OpenTableList l;
        for (const char* t : {"DETTAGLI", "BUDGET"}) {
            if (!ws.use(t, Value(), l)) throw StepFailure(std::string(t) + " does not open");
            if (!ws.lockFile(t)) {
                ws.close(l);
                throw StepFailure(std::string("a lock on ") + t + " is left");
            }
            ws.unlockFile(t);
        }
        ws.close(l);
    });
}

Registrar registrations([](Registry& reg) {
    reg.folderKind("registrations", &prepareFolder);
    reg.program("registrations", &startProgram);
    reg.step("workstation", &workstationSaves);
    reg.step("expect registration", &expectRegistration);
    reg.step("expect registrations", &expectRegistrations);
    reg.step("expect actual", &expectActual);
    reg.step("expect unlocked", &expectUnlocked);
});

}  // namespace
}  // namespace corvenzia::scenario
