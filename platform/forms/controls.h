// Control descriptors: one per control of a window, in tab order, as typed
// structs whose members follow the descriptor's elements in their order. The
// comment before each member gives its element number; elements a kind leaves
// empty are not members. Positions are pixels; a control's row is the distance
// from the window's bottom edge to the control's lower edge.
#pragma once

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "platform/runtime/blocks.h"
#include "platform/runtime/value.h"

namespace corvenzia {

// The placement code that means "none set".
inline constexpr int kNoPlacement = -9999999;

struct ControlSize {
    int width = 0;
    int height = 0;
};

// Kind 1, fixed text; 14 elements.
struct SayControl {
    static constexpr int kind = 1;     // 1
    std::string id;                    // 2: "say" and four digits
    bool e5 = false;                   // 5
    std::string text;                  // 7
    int row = 0;                       // 8
    int column = 0;                    // 9
    std::vector<std::string> colours;  // 10: one colour
    int page = 1;                      // 12
    ControlSize size;                  // 13: width and height
    int placement = kNoPlacement;      // 14
};

// Kind 2, box; 17 elements.
struct BoxControl {
    static constexpr int kind = 2;
    std::string id;                    // 2: "box" and four digits
    bool e5 = false;                   // 5
    int style = 0;                     // 7: box style
    int row = 0;                       // 8
    int column = 0;                    // 9
    int height = 0;                    // 10
    int width = 0;                     // 11
    std::vector<std::string> colours;  // 12: three colours
    int page = 1;                      // 14
    int e16 = -1;                      // 16
    std::string e17;                   // 17: the empty text
};

// Kind 3, computed display or image; 29 elements.
struct ExpControl {
    static constexpr int kind = 3;
    std::string id;            // 2: "exp"/"img" and four digits, or a description field's name
    std::string refreshGroup;  // 3: "TABLE-FIELD" or "" (redrawn by TBDISITM/TBDISREF)
    bool e5 = false;           // 5
    LogicalBlock active;       // 6: empty is always active
    ValueBlock value;          // 7
    int row = 0;               // 8
    int column = 0;            // 9
    int height = 0;            // 10
    int width = 0;             // 11
    std::string picture;       // 12: "" for none
    std::vector<std::string> colours;  // 17: five colours
    ActionBlock preDisplay;            // 18: evaluated before the value block at each draw
    bool isVolatile = false;           // 19: redrawn at every refresh without a group
    std::string e22;                   // 22: the empty text
    std::optional<int> imageStyle;     // 25: set on images (65538)
    std::string font;                  // 26: "9.Tahoma"; "" for none
    int page = 1;                      // 28
    std::optional<int> placement;      // 29: kNoPlacement on displays, none on images
    // An image shows the bitmap file its value block returns.
    bool isImage() const { return imageStyle.has_value(); }
};

// Kind 4, edited field; 33 elements.
struct GetControl {
    static constexpr int kind = 4;
    std::string id;                     // 2: the field's name, or "cGet1" .. in selection windows
    std::string table;                  // 3: the field's table
    bool e5 = false;                    // 5
    GetSetBlock getSet;                 // 7: on the edit buffer
    int row = 0;                        // 8
    int column = 0;                     // 9
    std::optional<std::string> prompt;  // 10
    std::optional<int> promptRow;       // 11
    std::optional<int> promptColumn;    // 12
    std::string displayPicture;         // 13: "" for none
    std::string editPicture;            // 14
    std::string message;                // 15
    std::string field;                  // 17: the field's name again
    ValidBlock valid;                   // 18: called with 1 before, 2 after, 3 in the final check
    LogicalBlock active;                // 19
    std::vector<std::string> colours;   // 20: four colours
    bool lookup = false;                // 22
    std::string e28;                    // 28: the empty text
    std::string font;                   // 29: "" for none
    int page = 1;                       // 31
    ControlSize size;                   // 32
    int placement = kNoPlacement;       // 33
};

// Kind 9, button; 21 elements.
struct ButtonControl {
    static constexpr int kind = 9;
    std::string id;                    // 2: "but" and four digits
    bool e5 = false;                   // 5
    std::string caption;               // 7: "^" before the hot-key letter
    int row = 0;                       // 8
    int column = 0;                    // 9
    int height = 0;                    // 10
    int width = 0;                     // 11
    std::vector<std::string> colours;  // 12: six colours
    LogicalBlock active;               // 13
    ActionBlock action;                // 14
    std::string message;               // 15
    bool flag = false;                 // 16
    int bitmapPlacement = 0;           // 18
    std::string bitmap;                // 19: bitmap file
    int page = 1;                      // 20
};

using Control = std::variant<SayControl, BoxControl, ExpControl, GetControl, ButtonControl>;

// The descriptor's first element and its id, whatever the kind.
int controlKind(const Control& c);
const std::string& controlId(const Control& c);
// How many elements the kind's descriptor has (14, 17, 29, 33, 21).
int controlElementCount(int kind);

}  // namespace corvenzia
