// The registration form in real windows: laid out from the bottom edge, the
// amount label with the euro sign, the amount typed as a person types it and
// shown through its picture, and the Ok button saving and posting the row.
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <filesystem>

#include "core/shared_functions.h"
#include "platform/data/cdx_store.h"
#include "platform/data/code_tables.h"
#include "platform/data/db.h"
#include "platform/data/dd.h"
#include "platform/data/record_scope.h"
#include "platform/data/workspace.h"
#include "platform/forms/context.h"
#include "platform/forms/event_loop.h"
#include "platform/forms/menu.h"
#include "platform/forms/wiring.h"
#include "platform/qt/qt_screen.h"
#include "platform/runtime/picture.h"
#include "qt_driver.h"
#include "registrations/registrations.h"

using namespace corvenzia;
using corvenzia::qt_testing::Driver;

namespace {

// Adds one row: opens the table, appends a record, fills the named fields in the current area,
// then unlocks and closes. It returns void because gtest's fatal assertions need that; a failed
// one ends this function only, not the test that called it.
void append(const char* table, const std::vector<std::pair<const char*, Value>>& fields) {
    OpenTableList l;
    ASSERT_TRUE(DFUSE(table, Value(), l));
    ASSERT_TRUE(DFNET("app"));
    for (const auto& [f, v] : fields) FIELDPUT(f, v);
    // Written out while the record is still locked, so the lock is not given up over unsaved
    // fields.
    DBCOMMIT();
    DFNET("unl");
    DFCLOSE(l);
}

TEST(RegistrationFormOnScreen, TheAmountIsTypedAndShownThroughItsPictureAndTheRowIsPosted) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::filesystem::path folder = dir.path().toStdString();
    setIndexFiles(cdxIndexFiles());
    for (const auto& d : dataDictionary()) createTable(d, folder);
    Workspace ws(folder);
    setWorkspace(&ws);
    installDataServices();
    setUserLevelSource([] { return 1; });
    setDisplayFormatter([](const Value& v, const std::string& picture) {
        return picture.empty() ? v.text() : TRANSFORM(v, picture);
    });
    clearQueuedActions();
    // The codes G1, C1 and SV1 are the ones typed later into DET_GRUPPO, DET_CENCOS and DET_SERV;
    // change them in both places.
    putCodeEntry("TAB_GRUP", "G1", {{"GRU_DESCR", Value("Spese generali")}});
    putCodeEntry("TAB_CENC", "C1", {{"CEN_DESCR", Value("Amministrazione")}});
    putCodeEntry("TAB_SERV", "SV1", {{"SERV_DES", Value("Pulizie")}});
    append("PIANO", {{"CONTO", "A100"},
                     {"PIA_DESCR", "Cancelleria"},
                     {"PIA_CENCOS", "SI"},
                     {"PIA_COMM", "NO"},
                     {"PIA_TIPO", "S"},
                     {"PIA_GRUPPO", "G1"}});
    // Cost centre C1, type S, group G1 and year 2005 repeat what is typed into the form, so the
    // posted amount has this budget row to land in.
    append("BUDGET",
           {{"BUD_CENCOS", "C1"}, {"BUD_TIPO", "S"}, {"BUD_GRUPPO", "G1"}, {"BUD_ANNO", "2005"}});

    QtScreen screen(QString::fromStdString(folder.string()));
    setScreen(&screen);
    const std::vector<std::pair<const char*, const char*>> typed = {
        {"REG_ANNO", "2005"},   {"REG_NUMERO", "00001"}, {"REG_DATA", "15-03-2005"},
        {"DET_MESE", "03"},     {"DET_ANNO", "2005"},    {"DET_CONTO", "A100"},
        {"DET_TIPO", "S"},      {"DET_GRUPPO", "G1"},    {"DET_CENCOS", "C1"},
        {"DET_COMM", ""},       {"DET_SERV", "SV1"},     {"DET_IMPORT", "1.234,5"},
        {"DET_DESCR", "Carta"}, {"DET_QUOTE", "1"},      {"DET_DAT_Q", "15-03-2005"}};
    // The layout, seen at the first wait before anything is typed.
    auto layout = [](QtSystemWindow& w) {
        EXPECT_EQ(w.windowTitle().toStdString(), "Registrazione");
        auto* label = qobject_cast<QLabel*>(w.control("exp0029"));
        ASSERT_TRUE(label);
        EXPECT_EQ(label->text().toStdString(), "IMPORTO €");
        // Rows are counted from the window's bottom edge to the control's lower edge.
        const int height = w.canvas()->height();
        // Qt counts y from the top, so the bottom offset and the label's own height are both
        // subtracted: on a canvas 600 high, 600 - 188 - 18 puts the top at 394.
        EXPECT_EQ(label->geometry().topLeft(), QPoint(62, height - 188 - 18));
        auto* amount = qobject_cast<QLineEdit*>(w.control("DET_IMPORT"));
        ASSERT_TRUE(amount);
        EXPECT_EQ(amount->geometry(), QRect(206, height - 186 - 22, 112, 22));
        // An amount is not cut while typed: one too large is refused with a message.
        EXPECT_GT(amount->maxLength(), 14);
    };
    Driver driver(screen);
    for (const auto& [id, text] : typed) {
        // The step runs after this loop has moved on, so it owns copies of both strings; before
        // C++20 a lambda cannot capture the structured bindings themselves.
        const std::string field = id, value = text;
        driver.act([field, value, layout](QtSystemWindow& w) {
            if (field == "REG_ANNO") layout(w);
            auto* edit = qobject_cast<QLineEdit*>(w.control(field));
            ASSERT_TRUE(edit) << field;
            edit->setFocus();
            // Replaces whatever the field already shows, so a default value cannot mix with the
            // text; Return then confirms the field.
            edit->setText(QString::fromStdString(value));
            Driver::press(w, Qt::Key_Return);
        });
    }
    driver.act([](QtSystemWindow& w) {
        auto* amount = qobject_cast<QLineEdit*>(w.control("DET_IMPORT"));
        ASSERT_TRUE(amount);
        // The text entered was "1.234,5": leaving the field completed it to two decimals.
        EXPECT_EQ(amount->text().toStdString(), "1.234,50");  // the editor holds no padding
        auto* descr = qobject_cast<QLabel*>(w.control("PIA_DESCR"));
        ASSERT_TRUE(descr);
        EXPECT_EQ(descr->text().trimmed().toStdString(), "Cancelleria");
        auto* ok = qobject_cast<QPushButton*>(w.control("but0018"));
        ASSERT_TRUE(ok);
        ok->click();
    });

    OpenTableList list;
    ASSERT_TRUE(DFUSE("DETTAGLI", Value(), list));
    ASSERT_TRUE(DFUSE("PIANO", Value(), list));
    // Opening PIANO made it the current area, so DETTAGLI is selected again before the form is
    // called.
    DBSELECTAREA("DETTAGLI");
    ExeArgs a;
    a.cMode = "a";
    a.arrInh = std::make_shared<std::vector<Value>>();
    // Returns once the form is closed, after the queued steps have filled it and clicked Ok;
    // `finished()` then confirms that no step was left over.
    EXPECT_TRUE(DETEdbExe(a));
    EXPECT_TRUE(driver.finished());
    EXPECT_EQ(ctx().Act, "new");
    EXPECT_EQ(FIELD("DETTAGLI", "DET_IMPORT").number().toString(2), "1234.50");
    // The test added a single budget row, so its figures are read without a search. With month 03
    // typed, 1234.50 is expected in CON_MAR and again in CON_TOT.
    ASSERT_TRUE(DFUSE("BUDGET", Value(), list));
    EXPECT_EQ(FIELD("BUDGET", "CON_MAR").number().toString(2), "1234.50");
    EXPECT_EQ(FIELD("BUDGET", "CON_TOT").number().toString(2), "1234.50");
    DFCLOSE(list);

    // The screen and the workspace are locals held through global pointers, so both are detached
    // before they are destroyed. Tables are closed while the workspace is still set.
    setScreen(nullptr);
    setDisplayFormatter({});
    setUserLevelSource(nullptr);
    DBCLOSEALL();
    setWorkspace(nullptr);
}

}  // namespace
