// core/about_window.cpp — the About window.
#include "core/about_window.h"

#include <filesystem>

#include "core/startup.h"
#include "platform/forms/event_loop.h"
#include "platform/forms/messages.h"
#include "platform/runtime/errors.h"
#include "platform/runtime/functions.h"
#include "platform/runtime/settings.h"

namespace corvenzia {

namespace {

std::string setting(const char* key) { return Settings::instance().text(key); }

std::string generatorLine() { return "Programma sviluppato con " + setting("form.generator"); }
std::string email1Line() { return "e-mail: " + setting("about.email1"); }
std::string mobileLine() { return "Cell.: " + setting("about.mobile"); }
std::string phoneLine() {
    return "Tel. " + setting("about.phone1") + " - " + setting("about.phone2");
}

struct BoxRow {
    const char* id;
    int row, column, height, width;
};

const BoxRow kBoxes[] = {
    {"box0004", 82, 14, 88, 488},
    {"box0005", 192, 14, 110, 488},
};

struct SayRow {
    const char* id;
    std::string (*text)();
    int row, column, height, width;
    const char* colour;
};

std::string sendErrors() { return "Invia messaggi di errore --->"; }
std::string email2() { return setting("about.email2"); }
std::string contacts() { return "Recapiti:"; }
std::string dash() { return "-"; }
std::string town() { return setting("about.town"); }
std::string street() { return setting("about.street"); }
std::string developer() { return setting("about.developer"); }
std::string developedBy() { return "Programma sviluppato da:"; }

// After the two boxes, in tab order.
const SayRow kTexts[] = {
    {"say0026", sendErrors, 24, 192, 18, 237, "N/G"},
    {"say0019", email2, 90, 96, 18, 277, "N/RB"},
    {"say0017", email1Line, 112, 32, 18, 196, "N/RB"},
    {"say0014", contacts, 134, 16, 18, 73, "N/RB"},
    {"say0016", mobileLine, 134, 96, 18, 147, "N/RB"},
    {"say0020", dash, 134, 248, 18, 10, "N/G"},
    {"say0015", phoneLine, 134, 264, 18, 237, "N/RB"},
    {"say0024", town, 200, 304, 18, 122, "N/RB"},
    {"say0023", street, 222, 304, 18, 114, "N/RB"},
    {"say0022", developer, 244, 304, 18, 122, "N/RB"},
    {"say0021", developedBy, 266, 96, 18, 196, "N/RB"},
    {"say0003", generatorLine, 310, 72, 18, 384, "N/G"},
};

const std::vector<std::string> kButtonColours = {"W+/G", "N/G", "G+/G", "B/G", "W+/R", "G+/R"};

constexpr const char* kSubject = "Errori di programma";
constexpr const char* kBody =
    "Il programma di contabilità corvenzia ha generato l'errore riportato nel file allegato.";

std::optional<std::filesystem::path> errorLog() {
    std::error_code ec;
    auto folder = std::filesystem::current_path(ec);
    if (ec) return std::nullopt;
    return findFileNoCase(folder, ErrorLog::kFileName);
}

void mailErrorLog() {
    auto log = errorLog();
    if (!log) return;  // gone since the button was drawn
    std::string to = supportRecipients();
    if (to.empty()) {
        DBMSGERR(
            "Nessun indirizzo di assistenza configurato.//Indicarli in CORVENZIA.INI alla voce "
            "support.addresses.");
        return;
    }
    // What becomes of the mail once the mail program has it is the mail
    // program's business; a mail program that could not take it is said.
    if (!DFMAILCOMPOSE(to, kSubject, kBody, {log->string()}))
        DBMSGERR("Impossibile aprire il programma di posta.//Il file " + log->filename().string() +
                 " non è stato inviato.");
}

void closeAbout() { DBACT2KBD("esc"); }

struct About final : WindowModule {
    About() : WindowModule("About") {}

    WindowPtr create() override { return TBBRWNEW(56, 72, 428, 520, 2, Value(), 1, ""); }

    void build(WindowObject& w) override {
        setPlainMembers(w, "Informazioni", true);
        addHiddenEntries(w);

        for (const BoxRow& r : kBoxes) {
            BoxControl b;
            b.id = r.id;
            b.style = 2;
            b.row = r.row;
            b.column = r.column;
            b.height = r.height;
            b.width = r.width;
            b.colours = {"N/G", "B+/RB", "W+/G"};
            b.page = 1;
            b.e16 = -1;
            b.e17 = "";
            w.W_CONTROL.push_back(b);
        }
        for (const SayRow& r : kTexts) {
            SayControl s;
            s.id = r.id;
            s.text = r.text();
            s.row = r.row;
            s.column = r.column;
            s.colours = {r.colour};
            s.page = 1;
            s.size = {r.width, r.height};
            w.W_CONTROL.push_back(s);
        }

        ButtonControl ok;
        ok.id = "but0009";
        ok.caption = "^OK";
        ok.row = 22;
        ok.column = 8;
        ok.height = 22;
        ok.width = 56;
        ok.colours = kButtonColours;
        ok.active = [this] { return cState == "i"; };
        ok.action = closeAbout;
        w.W_CONTROL.push_back(ok);

        ButtonControl mail = ok;
        mail.id = "but0025";
        mail.caption = "^E-mail";
        mail.column = 432;
        mail.active = [this] { return cState == "i" && errorLog().has_value(); };
        mail.action = mailErrorLog;
        mail.bitmapPlacement = 3;
        mail.bitmap = "EMAIL.BMP";
        w.W_CONTROL.push_back(mail);
    }
};

About& module() {
    static About m;
    return m;
}

}  // namespace

bool AboutExe(ExeArgs args) { return module().Exe(std::move(args)); }

std::string supportRecipients() {
    std::string all = Settings::instance().text(setting::kSupportAddresses);
    std::string out, item;
    auto flush = [&] {
        std::string t = ALLTRIM(item);
        if (!t.empty()) out += (out.empty() ? "" : ";") + t;
        item.clear();
    };
    for (char c : all) {
        if (c == ',' || c == ';')
            flush();
        else
            item += c;
    }
    flush();
    return out;
}

}  // namespace corvenzia
