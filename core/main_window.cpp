// core/main_window.cpp — the main window and the main loop.
#include "core/main_window.h"

#include <chrono>
#include <ctime>

#include "core/backup.h"
#include "core/quit_window.h"
#include "core/startup.h"
#include "platform/data/code_tables.h"
#include "platform/data/dd.h"
#include "platform/data/dfset.h"
#include "platform/data/field_scan.h"
#include "platform/data/users.h"
#include "platform/data/workspace.h"
#include "platform/forms/context.h"
#include "platform/forms/dflogin.h"
#include "platform/forms/event_loop.h"
#include "platform/forms/menu.h"
#include "platform/forms/messages.h"
#include "platform/forms/window_module.h"
#include "platform/runtime/functions.h"
#include "platform/runtime/picture.h"
#include "platform/runtime/settings.h"

namespace corvenzia {

namespace {

// --- The form runtime's start-up settings ---------------------------------------

// The window generator named in the settings and in the About window.
constexpr const char* kGenerator = "Generatore finestre Corvenzia 1.0";

void DFINITFONT() {
    // The screen maps the window and control fonts itself ("9.Tahoma"); the
    // setting records that the fonts were prepared.
    Settings::instance().set("form.fonts", Value(true));
}

Value DFGETBKG(int number) { return Value("sfondo " + std::to_string(number)); }

void DFSETEURO(bool on) { Settings::instance().set("form.euro", Value(on)); }

// Setting 1 after the login: the logged-in user's level, 0 for nobody. Only a
// number above 0 counts as somebody.
long long loggedInLevel() {
    Value v = DFSET(1);
    if (!v.isNumber()) return 0;
    long long n = v.number().toInteger();
    return n > 0 ? n : 0;
}

// --- Displays -----------------------------------------------------------------

std::string DFTIME() {
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    char buf[16];
    std::strftime(buf, sizeof buf, "%H:%M:%S", &tm);
    return buf;
}

std::string DFDATE() {
    static const char* const kDays[] = {"domenica", "lunedì",  "martedì", "mercoledì",
                                        "giovedì",  "venerdì", "sabato"};
    static const char* const kMonths[] = {"gennaio",   "febbraio", "marzo",    "aprile",
                                          "maggio",    "giugno",   "luglio",   "agosto",
                                          "settembre", "ottobre",  "novembre", "dicembre"};
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    return std::string(kDays[tm.tm_wday]) + " " + std::to_string(tm.tm_mday) + " " +
           kMonths[tm.tm_mon] + " " + std::to_string(tm.tm_year + 1900);
}

// --- The menu tree ---------------------------------------------------------------

// In menu order: id, caption, action code, does, usable in, reach, status,
// help; the hidden entries Z1 and Z2 follow them. An entry's procedure is
// the one handed over for its id (setMainMenuEntries).
const MenuRow kMenu[] = {
    {"1", "^Gestione", "", Does::Heading, "iam", Reach::Usable,
     "Elenco delle procedure per la gestione del data-entry.", "0004000001"},
    {"11",
     "^Registrazioni",
     "",
     {},
     "i",
     Reach::Usable,
     "Gestione data-entry Registrazioni",
     "0004000108"},
    {"12", "^Budget", "", {}, "i", Reach::Usable, "Gestione data-entry Budget", "0004000121"},
    {"13",
     "^Piano dei Conti",
     "",
     {},
     "i",
     Reach::Usable,
     "Gestione data-entry Piano dei Conti",
     "0004000050"},
    {"2", "^Stampe", "", Does::Heading, "iam", Reach::Usable,
     "Elenco delle procedure per la gestione delle stampe.", "0004000002"},
    {"21", "C^onto Economico", "", {}, "i", Reach::Usable, "Stampa Conto economico", "0004000149"},
    {"22",
     "^Riepilogo Conto Economico",
     "",
     {},
     "i",
     Reach::Usable,
     "Riepilogo Conto Economico",
     "0004000150"},
    {"23", "^Prima-Nota", "", {}, "i", Reach::Usable, "Stampa Prima-Nota", "0004000051"},
    {"24",
     "Par^titario Conto",
     "",
     {},
     "i",
     Reach::Usable,
     "Stampa partitario conto generale",
     "0004000065"},
    {"25", "B^ilancino Conti", "", {}, "i", Reach::Usable, "Stampa Bilancino", "0004000052"},
    {"26",
     "Bi^lancino Centri di Costo / Commesse",
     "",
     {},
     "i",
     Reach::Usable,
     "Stampa bilancino sintetico dei centri di costo",
     "0004000111"},
    {"27",
     "Bil^ancino Commesse / Centri di Costo",
     "",
     {},
     "i",
     Reach::Usable,
     "Stampa bilancino per Centri di Costo e per conto",
     "0004000053"},
    {"28",
     "Bila^ncino Conti / Centri di Costo / Commesse",
     "",
     {},
     "i",
     Reach::Usable,
     "Stampa un bilancino per conto e centro di costo",
     "0004000112"},
    {"29",
     "^Bilancino Servizi x Conti x Centri di Costo",
     "",
     {},
     "i",
     Reach::Usable,
     "",
     "0004000162"},
    {"2A",
     "R^egistrazioni Conti / Centro di Costo / Commessa",
     "",
     {},
     "i",
     Reach::Usable,
     "Stampa elenco delle registrazioni dei centri di costo",
     "0004000110"},
    {"2B", "Re^gistrazioni Servizi / Conti", "", {}, "i", Reach::Usable, "", "0004000161"},
    {"2C",
     "Stampa ^tabelle",
     "",
     {},
     "i",
     Reach::Usable,
     "Stampa delle tabelle del progetto",
     "0004000003"},
    {"3", "^Procedure", "", Does::Heading, "iam", Reach::Usable,
     "Elenco delle procedure di manutenzione periodica archivi.", "0004000004"},
    {"31", "^Aggiorna consuntivo", "", {}, "i", Reach::Usable, "Aggiorna consuntivo", "0004000148"},
    {"32", "Archivio ^budget in Excel", "", {}, "i", Reach::Usable, "", "0004000151"},
    {"33", "Archivio ^registrazioni in Excel", "", {}, "i", Reach::Usable, "", "0004000152"},
    {"34", "^Importa registrazioni", "", {}, "i", Reach::Usable, "", "0004000168"},
    {"4", "Se^rvizio", "", Does::Heading, "iam", Reach::Usable,
     "Operazioni di manutenzione generale del sistema.", "0004000005"},
    {"41",
     "^Ricostruzione indici",
     "",
     {},
     "i",
     Reach::Usable,
     "Ricostruzione periodica indici.",
     "0004000006"},
    {"42",
     "^Gestione tabelle",
     "",
     {},
     "i",
     Reach::Level1,
     "Gestione archivio tabelle. Inserimento, modifica, cancellazione.",
     "0004000007"},
    {"43", "Gestione ^password", "", {}, "i", Reach::Level1, "", "0004000167"},
    {"44", "^Salvataggio archivi", "", {}, "i", Reach::Usable, "Salvataggio archivi", "0004000146"},
    {"45", "Ripristino ^archivi", "", {}, "i", Reach::Level1, "Ripristino archivi", "0004000147"},
    {"46", "Manutenzione database", "", Does::Heading, "iam", Reach::Level1, "", "0004000163"},
    {"461", "db^View", "", {}, "i", Reach::Usable, "", "0004000164"},
    {"462", "db^fView", "", {}, "i", Reach::Usable, "", "0004000165"},
    {"463", "dbf^Navigator", "", {}, "i", Reach::Usable, "", "0004000166"},
    {"5", "^?", "", Does::Heading, "iam", Reach::Usable, "Informazioni sul programma",
     "0004000010"},
    {"51", "^Help", "", {}, "i", Reach::Usable, "Help di programma", "0004000011"},
    {"52", "^Informazioni", "", {}, "i", Reach::Usable, "Informazioni", "0004000012"},
};

// --- The controls -------------------------------------------------------------------

Value clockText() { return Value("Ore: " + DFTIME()); }
Value dateText() { return Value(DFDATE()); }
Value levelText() {
    return Value("Livello di accesso: " +
                 TRANSFORM(Value(static_cast<long long>(DFUSERLEV())), "99"));
}
Value logo() { return Value("LOGO.BMP"); }
Value logo2() { return Value("LOGO2.BMP"); }

const DisplayRow kControls[] = {
    {"exp0006", clockText, 30, 302, 18, 80, "@x", {"", "", "GR+/G", "", ""}, "9.Tahoma", "", true},
    {"exp0008",
     dateText,
     30,
     30,
     18,
     245,
     std::string(30, 'x'),
     {"", "", "GR+/G", "", ""},
     "9.Tahoma"},
    {"exp0011", levelText, 30, 446, 18, 96, "@x", {"", "", "GR+/G", "", ""}, "9.Tahoma", "", true},
    image("img0005", logo, 240, 10, 236, 700),
    image("img0007", logo2, 110, 10, 114, 700),
};

std::vector<MainMenuEntry>& entries() {
    static std::vector<MainMenuEntry> e;
    return e;
}

// The menu with each entry's procedure looked up by its id when it runs.
std::vector<MenuRow> menuRows() {
    std::vector<MenuRow> rows(std::begin(kMenu), std::end(kMenu));
    for (MenuRow& r : rows)
        if (r.action.does == Does::Own)
            r.action.own = [id = r.id] {
                for (const MainMenuEntry& e : entries())
                    if (id == e.id && e.call) e.call();
            };
    return rows;
}

// --- The window module -----------------------------------------------------------------

struct Menu final : WindowModule {
    Menu() : WindowModule("Menu") {}

    WindowPtr create() override { return TBBRWNEW(510, 16, 570, 724, 2, Value(), 1, ""); }

    void build(WindowObject& w) override {
        setPlainMembers(w, "Contabilità Corvenzia", false);
        addMenu(w, menuRows());
        addHiddenEntries(w);
        w.W_MENUPOS = "1";
        add(w, kControls);
    }

    // Start-up, before the window exists; may change the mode.
    void startUp(std::string& cMode) override {
        DFSETMAIN("Menu");
        if (DFSETMAIN() != "Menu") return;
        Settings& s = Settings::instance();
        s.set("form.generator", Value(kGenerator));
        s.set("form.static_creation", Value("NO"));
        DFSET(113, Value(1LL));
        DFINITFONT();
        s.set("form.background", DFGETBKG(15));
        DFSET(106, Value(true));
        DFSETEURO(true);
        DFSET(6, Value(true));
        SET(40, Value("ON"));
        SET(5, Value(1990LL));
        SET(4, Value("dd-mm-yyyy"));

        // Only the login may say that someone logged in: whatever a settings
        // file holds for setting 1 does not count.
        DFSET(1, Value(0LL));
        if (!finishInterruptedRestore()) df2Quit();
        DFLOGIN();  // makes the users table where the folder has none
        if (loggedInLevel() == 0) df2Quit();
        // The users table the login read stays shut while the structure
        // update and the index check need every table to themselves.
        DBCFGCLOSE("dbtabd");

        DFINITSCREENON();
        if (DFCHKPAR("/UPD")) DDUPDDBF(Value("/UPD"));
        DDINDEX(Value(0LL));
        if (hasWorkspace()) checkStoredValues(workspace().folder());
        recoverInterruptedSave();
        DFINITSCREENOFF();

        // An empty text is part of any text: it would leave the state empty.
        if (cMode.empty() || !textIn(cMode, "iam")) cMode = "i";
    }

    // The main loop: the window template's loop with the Esc rule.
    void Ink() override {
        while (!lBreak) {
            Upw();
            // The action code of this wait only: one left over from a window
            // that closed meanwhile must not count as the user's Esc.
            ctx().Act.clear();
            std::string cCho = TBINK(oWin);
            if (DFSETMAIN() == "Menu" && ctx().Act == "esc") {
                QuitExe();
                continue;
            }
            if (!cCho.empty()) DFMENUBLOCK(oWin->W_MENUARRAY, cCho)();
        }
    }
};

Menu& module() {
    static Menu m;
    return m;
}

}  // namespace

bool MenuExe(const MenuArgs& args) {
    auto prog = ctx().PROG.declare("");
    DFSET(53, Value(false));
    DFSET(61, Value(true));

    ExeArgs exe;
    exe.cMode = args.cMode;
    if (args.nTbOrd) exe.nTbOrd = Value(*args.nTbOrd);
    exe.cClose = args.cClose;
    if (args.arrInh) exe.arrInh = Value::makeArray({Value(*args.arrInh)}).array();
    return module().Exe(std::move(exe));
}

const std::string& menuState() { return module().cState; }

void setMainMenuEntries(std::span<const MainMenuEntry> e) { entries().assign(e.begin(), e.end()); }

}  // namespace corvenzia
