/*
 * Visits the variant for a control's kind and id; a switch maps kinds to element counts.
 */
#include "platform/forms/controls.h"

namespace corvenzia {

int controlKind(const Control& c) {
    return std::visit([](const auto& x) { return std::decay_t<decltype(x)>::kind; }, c);
}

const std::string& controlId(const Control& c) {
    // Without the explicit reference return type the id would be copied and the returned reference
    // dangle.
    return std::visit([](const auto& x) -> const std::string& { return x.id; }, c);
}

int controlElementCount(int kind) {
    switch (kind) {
        case 1:
            return 14;
        case 2:
            return 17;
        case 3:
            return 29;
        case 4:
            return 33;
        case 9:
            return 21;
        default:
            // Kinds without a descriptor struct, such as 5.
            return 0;
    }
}

}  // namespace corvenzia
