/*
 * Holds one pointer to the installed table service, which it does not own, and sends the windows'
 * opens and closes through it. With none installed, openTable gives false and closeTables just
 * empties the list.
 */
#include "platform/forms/tables.h"

#include "platform/data/db.h"

namespace corvenzia {

namespace {
TableService*& installed() {
    // A function-local static is set up on first use, so a call during another file's static
    // initialisation also finds it ready.
    static TableService* s = nullptr;
    return s;
}
}  // namespace

namespace {
class WorkspaceTables final : public TableService {
  public:
    bool use(const std::string& table, const Value& order, OpenTableList& list) override {
        return DFUSE(table, order, list);
    }
    void close(OpenTableList& list, bool flag1, bool flag2) override {
        DFCLOSE(list, flag1, flag2);
    }
};
}  // namespace

TableService& workspaceTableService() {
    static WorkspaceTables s;
    return s;
}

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
