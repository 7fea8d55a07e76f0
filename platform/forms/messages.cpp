/*
 * Cuts message texts into lines and passes them to the installed screen, which shows the boxes and
 * brings back the answers. The wait box text goes over uncut. The calls that reach the screen need
 * one installed first, because screen() throws without it.
 */
#include "platform/forms/messages.h"

#include "platform/screen.h"

namespace corvenzia {

std::string DFSTDMSG(int number) {
    switch (number) {
        case 1000:
            return "Confermi la cancellazione del record corrente?";
        case 1001:
            return "Nessun record corrente da modificare";
        case 1002:
            return "Nessun record corrente da cancellare";
        case 1003:
            return "Il campo è obbligatorio";
        case 1005:
            return "Scegliere una voce del sottomenu";
        case 1007:
            return "Esci";
        case 1008:
            return "Registra";
        default:
            return {};
    }
}

// Empty pieces are kept: "a//b" gives "a" and "b", "a//" gives "a" and an empty line, and an empty
// text gives one empty line, so the result holds at least one line.
std::vector<std::string> messageLines(const std::string& text) {
    std::vector<std::string> lines;
    std::string::size_type start = 0;
    for (;;) {
        auto p = text.find("//", start);
        if (p == std::string::npos) {
            lines.push_back(text.substr(start));
            return lines;
        }
        lines.push_back(text.substr(start, p - start));
        start = p + 2;
    }
}

void DBMSGERR(const std::string& text) {
    screen().showMessage(MessageKind::Error, messageLines(text));
}

void DBMSGW(const std::string& text) {
    screen().showMessage(MessageKind::Information, messageLines(text));
}

bool DFYESNO(const std::string& text, bool defaultYes) {
    return screen().askYesNo(messageLines(text), defaultYes);
}

int DFALERT(const std::string& text, const std::vector<std::string>& buttons) {
    int n = screen().askChoice(messageLines(text), buttons);
    // An answer outside 0 to the number of buttons counts as leaving: with two buttons, 3 or -1
    // gives 0.
    return (n < 0 || n > static_cast<int>(buttons.size())) ? 0 : n;
}

void DFWAITON(const std::string& text) { screen().waitOn(text); }

void DFWAITOFF() { screen().waitOff(); }

void M_CLESS() { screen().setBusy(true); }

void M_NORMAL() { screen().setBusy(false); }

}  // namespace corvenzia
