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

const BoxRow kBoxes[] = {
    {"box0004", 82, 14, 88, 488, 2, {"N/G", "B+/RB", "W+/G"}},
    {"box0005", 192, 14, 110, 488, 2, {"N/G", "B+/RB", "W+/G"}},
};

// kTexts is given these functions by name, not their results, so a text that depends on a setting
// is not fixed when the table is initialised.
std::string email2() { return setting("about.email2"); }
std::string town() { return setting("about.town"); }
std::string street() { return setting("about.street"); }
std::string developer() { return setting("about.developer"); }

// After the two boxes, in tab order.
const TextRow kTexts[] = {
    {"say0026", "Invia messaggi di errore --->", 24, 192, 18, 237, "N/G"},
    {"say0019", email2, 90, 96, 18, 277, "N/RB"},
    {"say0017", email1Line, 112, 32, 18, 196, "N/RB"},
    {"say0014", "Recapiti:", 134, 16, 18, 73, "N/RB"},
    {"say0016", mobileLine, 134, 96, 18, 147, "N/RB"},
    {"say0020", "-", 134, 248, 18, 10, "N/G"},
    {"say0015", phoneLine, 134, 264, 18, 237, "N/RB"},
    {"say0024", town, 200, 304, 18, 122, "N/RB"},
    {"say0023", street, 222, 304, 18, 114, "N/RB"},
    {"say0022", developer, 244, 304, 18, 122, "N/RB"},
    {"say0021", "Programma sviluppato da:", 266, 96, 18, 196, "N/RB"},
    {"say0003", generatorLine, 310, 72, 18, 384, "N/G"},
};

constexpr const char* kSubject = "Errori di programma";
constexpr const char* kBody =
    "Il programma di contabilità corvenzia ha generato l'errore riportato nel file allegato.";

// Looks in the process's current folder, so the result follows any change of that folder. The
// error_code overload turns an unreadable current folder into "no log" instead of an exception.
std::optional<std::filesystem::path> errorLog() {
    std::error_code ec;
    auto folder = std::filesystem::current_path(ec);
    if (ec) return std::nullopt;
    return findFileNoCase(folder, ErrorLog::kFileName);
}

void mailErrorLog() {
    // Looked up again here, because what errorLogThere found earlier may no longer hold.
    auto log = errorLog();
    if (!log) return;  // gone since the button was drawn
    // Empty also when the setting holds only blanks and separators, so this test covers more than
    // a missing entry.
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

// Leaves through the "esc" action instead of closing the window directly.
void closeAbout() { DBACT2KBD("esc"); }

// The e-mail button's condition; it shares errorLog with mailErrorLog, so both mean the same file.
bool errorLogThere() { return errorLog().has_value(); }

const ButtonRow kButtons[] = {
    {"but0009", "^OK", 22, 8, 22, 56, closeAbout, "i"},
    {"but0025", "^E-mail", 22, 432, 22, 56, mailErrorLog, "i", "", "EMAIL.BMP", 3, false,
     errorLogThere},
};

struct About final : WindowModule {
    About() : WindowModule("About") {}

    WindowPtr create() override { return TBBRWNEW(56, 72, 428, 520, 2, Value(), 1, ""); }

    void build(WindowObject& w) override {
        setPlainMembers(w, "Informazioni", true);
        addHiddenEntries(w);
        add(w, kBoxes);
        add(w, kTexts);
        add(w, kButtons);
    }
};

// The static is built on the first call, not at program start, and later calls reuse that one
// instance.
About& module() {
    static About m;
    return m;
}

}  // namespace

bool AboutExe(ExeArgs args) { return module().Exe(std::move(args)); }

// Accepts "," and ";" alike as separators: " a ;, b," gives the items " a ", "", " b" and "", and
// returns "a;b".
std::string supportRecipients() {
    // The name before "::" is looked up among namespaces and types only, so the function setting
    // above does not get in the way.
    std::string all = Settings::instance().text(setting::kSupportAddresses);
    std::string out, item;
    // Ends one item. The ";" goes in front of an item only when out already has one, so skipped
    // blanks leave no stray separator; item is cleared even when nothing was added.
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
    // The last item has no separator behind it; without this call a single address would come back
    // as an empty string.
    flush();
    return out;
}

}  // namespace corvenzia
