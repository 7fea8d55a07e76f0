/*
 * Turns a key press into an action code by searching a fixed table for the same key with exactly
 * the same modifiers. A separate test tells which keys belong to text editing. Plain Ins and Canc
 * satisfy both, so a caller with a text field in focus has to ask isEditingKey first.
 */
#include "platform/qt/qt_keys.h"

namespace corvenzia {

namespace {

constexpr Qt::KeyboardModifiers kNone = Qt::NoModifier;

}  // namespace

const std::vector<KeyBinding>& keyBindings() {
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid.
    static const std::vector<KeyBinding> table = {
        {Qt::Key_Escape, kNone, "esc", "Esc"},
        {Qt::Key_F10, kNone, "wri", "F10"},
        {Qt::Key_F10, Qt::ShiftModifier, "new", "Maiusc+F10"},
        {Qt::Key_F5, kNone, "rep", "F5"},
        {Qt::Key_Insert, kNone, "anr", "Ins"},
        {Qt::Key_F2, kNone, "mcr", "F2"},
        {Qt::Key_Delete, kNone, "ecr", "Canc"},
        {Qt::Key_F7, kNone, "win", "F7"},
        {Qt::Key_F7, Qt::AltModifier, "A07", "Alt+F7"},
        {Qt::Key_Insert, Qt::ControlModifier, "add", "Ctrl+Ins"},
        {Qt::Key_F2, Qt::ControlModifier, "mod", "Ctrl+F2"},
        {Qt::Key_Delete, Qt::ControlModifier, "del", "Ctrl+Canc"},
        {Qt::Key_PageDown, Qt::ControlModifier, "skn", "Ctrl+PgGiù"},
        {Qt::Key_PageUp, Qt::ControlModifier, "skp", "Ctrl+PgSu"},
    };
    return table;
}

std::string actionCodeForKey(int key, Qt::KeyboardModifiers modifiers) {
    // Keys of the numeric pad carry this flag and would otherwise fail the exact comparison.
    // Shift+F10 gives "new", while Ctrl+F10 matches no row and gives "".
    modifiers &= ~Qt::KeypadModifier;
    for (const auto& b : keyBindings())
        if (b.key == key && b.modifiers == modifiers) return b.code;
    return {};
}

bool isEditingKey(int key, Qt::KeyboardModifiers modifiers) {
    modifiers &= ~Qt::KeypadModifier;
    // Shift is let through because it selects or pastes in a field. Ctrl+Canc is refused here and
    // keeps its code "del".
    if (modifiers != kNone && modifiers != Qt::ShiftModifier) return false;
    switch (key) {
        case Qt::Key_Delete:
        case Qt::Key_Insert:
        case Qt::Key_Backspace:
        case Qt::Key_Home:
        case Qt::Key_End:
        case Qt::Key_Left:
        case Qt::Key_Right:
            return true;
        default:
            return false;
    }
}

}  // namespace corvenzia
