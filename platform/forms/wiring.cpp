#include "platform/forms/wiring.h"

#include "platform/data/cdx_store.h"
#include "platform/data/table.h"
#include "platform/data/users.h"
#include "platform/forms/menu.h"
#include "platform/forms/tables.h"
#include "platform/forms/window.h"
#include "platform/print/print.h"
#include "platform/runtime/picture.h"

namespace corvenzia {

void installDataServices() {
    setIndexFiles(cdxIndexFiles());
    setTableService(&workspaceTableService());
    setPrintCursorFactory(&makePrintCursor);
}

void wireLayers() {
    installDataServices();
    setUserLevelSource([] { return DFUSERLEV(); });
    // A field shown without a picture still shows its number or date.
    setDisplayFormatter([](const Value& v, const std::string& picture) {
        return picture.empty() && !v.isNumber() && !v.isDate() ? v.text() : TRANSFORM(v, picture);
    });
    // Printed values take the pictures as the screen does ("@ZE 99,999.99"
    // prints "1.234,50"); a value printed without a picture prints as it is.
    setPictureFormatter(runtimePictureFormat);
}

}  // namespace corvenzia
