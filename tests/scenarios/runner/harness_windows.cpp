// The runner's own small window set, program "prove": enough windows to drive
// every step and expectation of the format that needs no tables, so that the
// runner is proven before the application's windows exist. These windows are
// test tooling, not part of the product.
//
//   "Finestra di prova" (menu bar shown)
//     1 ^Archivio          heading: error box with standard message 1005
//     11 ^Domanda          yes/no question, then an information or error box
//     12 ^Riservata        level-1 rule; information box
//     13 ^Stampa           print dialog and a one-page print of three rows
//     14 ^Scelta           choice box with two buttons, then the choice shown
//     15 ^Finestra         opens "Finestra interna"
//     16 ^Bloccata         state 3 while the window is in state "i"
//     Z1, Z2               the hidden entries
//     exp0001              "Livello di accesso: N"
//   "Finestra interna" (no menu bar): a note field NOTA that takes typed text,
//     a display of it, an "Abort" button (but0003) that queues "esc".
#include <memory>

#include "platform/forms/messages.h"
#include "platform/forms/window_module.h"
#include "platform/print/print.h"
#include "tests/scenarios/runner/scenario.h"

namespace corvenzia::scenario {
namespace {

struct Inner final : WindowModule {
    Value nota = "";
    Value codice = "";
    Inner() : WindowModule("ProveInterna") {}
    WindowPtr create() override { return TBBRWNEW(100, 120, 200, 300, 2); }
    void build(WindowObject& w) override {
        setPlainMembers(w, "Finestra interna", true);
        addHiddenEntries(w);
        GetControl f;
        f.id = "NOTA";
        f.table = "PROVE";
        f.field = "NOTA";
        f.getSet = bufferBlock(nota);
        // Placed where a person sees them, on the Qt screen too.
        f.row = 140;
        f.column = 10;
        f.size = {200, 22};
        w.W_CONTROL.push_back(f);
        // A code of three capitals: typing more than it takes is what the Qt
        // screen's driver must notice.
        GetControl code;
        code.id = "CODICE";
        code.table = "PROVE";
        code.field = "CODICE";
        code.getSet = bufferBlock(codice);
        code.editPicture = "!!!";
        code.row = 170;
        code.column = 10;
        code.size = {40, 22};
        w.W_CONTROL.push_back(code);
        ExpControl d;
        d.id = "exp0002";
        d.refreshGroup = "PROVE-NOTA";
        d.row = 100;
        d.column = 10;
        d.height = 18;
        d.width = 280;
        d.value = [this] { return Value("Nota: " + nota.text()); };
        w.W_CONTROL.push_back(d);
        ButtonControl b;
        b.id = "but0003";
        b.caption = "Abort";
        b.row = 20;
        b.column = 10;
        b.height = 32;
        b.width = 80;
        b.active = [this] { return textIn(cState, "i"); };
        b.action = [] { DBACT2KBD("esc"); };
        w.W_CONTROL.push_back(b);
        // The data-entry engine will take typed fields over; here a typed note
        // goes straight into the buffer.
        w.rt.onField = [this](WindowObject&, const std::string& id, const std::string& text) {
            if (id == "NOTA") {
                nota = text;
                TBDISREF(oWin, "NOTA");
            }
        };
    }
};

struct Rows : PrintCursor {
    long at = 1;
    void top() override { at = 1; }
    void skip() override { ++at; }
    bool eof() const override { return at > 3; }
    long recno() const override { return at; }
    void goTo(long r) override { at = r; }
};

void printThreeRows() {
    BandTree tree;
    TableBand rec = DFVRCREATE();
    rec.table = "PROVE";
    rec.header.height = 1;
    rec.header.callback = [] { DFPRINT(0, 0, "ELENCO DI PROVA"); };
    rec.body.height = 1;
    rec.body.callback = [] { DFPRINT(0, 2, Value(static_cast<int>(10 * DFPRNPAGE())), "999"); };
    DFVRADDFLE(tree, {}, std::move(rec));
    PrintConfig job = DFPRNCFG();
    job.jobName = "PROVA";
    job.pageLength = 6;
    job.pageFooterHeight = 0;
    setPrintCursorFactory(
        [](const TableBand&, const RecordScope&) { return std::make_unique<Rows>(); });
    if (DFPRNMENU(job) && !DFPRNSTART(tree)) DBMSGERR("Stampa non riuscita//" + lastPrintError());
    setPrintCursorFactory({});
}

struct Outer final : WindowModule {
    Inner& inner;
    explicit Outer(Inner& i) : WindowModule("Prove"), inner(i) {}
    WindowPtr create() override { return TBBRWNEW(510, 16, 570, 724, 2); }
    void build(WindowObject& w) override {
        setPlainMembers(w, "Finestra di prova", false);
        auto& m = w.W_MENUARRAY;
        using namespace menu_state;
        DFMENUADD(
            m, "1", 1, usableIn(cState, "iam"), Value(), "^Archivio", "",
            [] { DBMSGERR(DFSTDMSG(1005)); }, "Voci di prova", "0099000001", false);
        DFMENUADD(
            m, "11", 1, usableIn(cState, "i"), Value(), "^Domanda", "",
            [] {
                if (DFYESNO("Confermi l'operazione?", false))
                    DBMSGW("Operazione confermata");
                else
                    DBMSGERR("Operazione annullata//nessuna modifica");
            },
            "", "0099000002", false);
        DFMENUADD(
            m, "12", 1, usableInLevel1(cState, "i"), Value(), "^Riservata", "",
            [] { DBMSGW("Voce riservata al livello 1"); }, "", "0099000003", false);
        DFMENUADD(
            m, "13", 1, usableIn(cState, "i"), Value(), "^Stampa", "", [] { printThreeRows(); }, "",
            "0099000004", false);
        DFMENUADD(
            m, "14", 1, usableIn(cState, "i"), Value(), "S^celta", "",
            [] {
                DBMSGW("Scelta " + std::to_string(DFALERT("Quale?", {"^Uno", "^Due"})));
            },
            "", "0099000005", false);
        DFMENUADD(
            m, "15", 1, usableIn(cState, "i"), Value(), "^Finestra", "", [this] { inner.Exe(); },
            "", "0099000006", false);
        DFMENUADD(
            m, "16", 1, usableIn(cState, "am"), Value(), "^Bloccata", "",
            [] { DBMSGW("Non dovrebbe apparire"); }, "", "0099000007", false);
        addHiddenEntries(w);
        ExpControl level;
        level.id = "exp0001";
        level.isVolatile = true;
        level.picture = "@x";
        level.value = [] {
            return Value("Livello di accesso: " + std::to_string(currentUserLevel()));
        };
        w.W_CONTROL.push_back(level);
    }
};

Registrar harness([](Registry& reg) {
    reg.program("prove", [](RunContext& rc) {
        // A fresh window set per scenario: module state lives for one run.
        auto inner = std::make_unique<Inner>();
        Outer outer(*inner);
        std::optional<std::string> mode;
        if (!rc.setup.args.empty() && rc.setup.args[0] != "-") mode = rc.setup.args[0];
        outer.Exe(ExeArgs{.cMode = mode});
    });
});

}  // namespace
}  // namespace corvenzia::scenario
