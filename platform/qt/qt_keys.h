// The keys that give action codes in the windows of the Qt screen. A key that
// is in the table becomes the action code; every other key does what the
// focused widget does with it (typing, moving, the "&" hot keys of menus and
// buttons).
#pragma once

#include <Qt>
#include <string>
#include <vector>

namespace corvenzia {

struct KeyBinding {
    int key;                          // Qt::Key
    Qt::KeyboardModifiers modifiers;  // exactly these (the keypad flag is ignored)
    const char* code;                 // the action code
    const char* label;                // how the key is named to people ("F10")
};

const std::vector<KeyBinding>& keyBindings();

// The action code a key gives, "" when none.
std::string actionCodeForKey(int key, Qt::KeyboardModifiers modifiers);

// Keys that a text field uses for editing: inside a field they edit the text
// rather than give their action code.
bool isEditingKey(int key, Qt::KeyboardModifiers modifiers);

}  // namespace corvenzia
