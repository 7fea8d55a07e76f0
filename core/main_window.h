// The main window "Contabilità Corvenzia": the application start-up that its
// entry procedure performs on the first call, its menu tree, and the main
// loop, whose Esc opens the quit window instead of closing the window.
#pragma once

#include <optional>
#include <span>
#include <string>

namespace corvenzia {

// The main window's entry arguments as the command line gives them: plain
// texts, none when missing. Only the mode and the close mode are used; the
// others are kept or ignored, never evaluated.
struct MenuArgs {
    std::optional<std::string> cMode;
    std::optional<std::string> nTbOrd;
    std::optional<std::string> bTbKey;
    std::optional<std::string> bTbFlt;
    std::optional<std::string> bTbBrk;
    std::optional<std::string> cClose;
    std::optional<std::string> arrInh;
};

// Start-up (settings, dates, login, start-up screen, structure update on
// "/UPD", index check), then the main window and its loop. Returns only if the
// loop ended, which no action does: the program ends through QUIT.
bool MenuExe(const MenuArgs& args = {});

// The main window's state letter ("i" unless the command line gave a part of
// "iam").
const std::string& menuState();

// What one main-menu entry calls. The procedures live where every subsystem
// is in sight (app/menu_entries.cpp); runApplication hands them over to the
// main window. An entry given none does nothing.
struct MainMenuEntry {
    const char* id;
    void (*call)();
};
void setMainMenuEntries(std::span<const MainMenuEntry> entries);

}  // namespace corvenzia
