#include "platform/forms/tables.h"

namespace corvenzia {

namespace {
TableService*& installed() {
    static TableService* s = nullptr;
    return s;
}
}  // namespace

void setTableService(TableService* service) { installed() = service; }

TableService* tableService() { return installed(); }

bool openTable(const std::string& table, const Value& order, OpenTableList& list) {
    return installed() && installed()->use(table, order, list);
}

void closeTables(OpenTableList& list, bool flag1, bool flag2) {
    if (installed())
        installed()->close(list, flag1, flag2);
    else
        list.tables.clear();
}

}  // namespace corvenzia
