// The code-table printout of the demo working folder as a PDF, through the Qt
// print dialog: the PDF read back as text holds every entry of every table.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QRadioButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>

#include "platform/data/cdx_store.h"
#include "platform/data/code_tables.h"
#include "platform/data/demo.h"
#include "platform/data/record_scope.h"
#include "platform/data/workspace.h"
#include "platform/forms/dftab_layout.h"
#include "platform/forms/dftabprint.h"
#include "platform/qt/qt_print_port.h"
#include "platform/runtime/functions.h"
#include "support/print_value.h"
#include "support/temp_folder.h"

using namespace corvenzia;

// Prints the code tables of a freshly made demo folder to a PDF and reads that PDF back with
// pdftotext to look for each title, code and description. The workspace, dialog port and cursor
// factory are global settings and must be in place before DFTABPRINT runs. As that call waits in a
// modal dialog, a timer started beforehand fills the dialog in.
TEST(QtToolsPrint, CodeTablesOfTheDemoFolderPrintAsPdf) {
    if (QStandardPaths::findExecutable("pdftotext").isEmpty())
        GTEST_SKIP() << "pdftotext non installato";
    corvenzia::testing::TempFolder dir;
    setIndexFiles(cdxIndexFiles());
    std::string error;
    ASSERT_TRUE(makeDemoFolder(dir.path(), DemoOptions{2026, 10, 7}, error)) << error;
    Workspace ws(dir.path());
    setWorkspace(&ws);
    QtPrintPort port;
    setPrintDialogPort(&port);
    setPrintCursorFactory(&makePrintCursor);
    // A failed ASSERT returns early, so the resets sit in a destructor. It is declared after ws
    // and port and therefore runs before they are destroyed, leaving no global pointer to a dead
    // object.
    struct Restore {
        ~Restore() {
            setPrintCursorFactory({});
            setPrintDialogPort(nullptr);
            setWorkspace(nullptr);
        }
    } restore;

    QTemporaryDir out;
    const QString pdf = out.filePath("tabelle.pdf");
    auto* timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, pdf] {
        if (auto* dialog = qobject_cast<PrintChoiceDialog*>(QApplication::activeModalWidget())) {
            // Stopping comes before accept() so that no further tick handles the dialog;
            // deleteLater() is used because the timer is still emitting its signal.
            timer->stop();
            timer->deleteLater();
            dialog->pdfButton()->setChecked(true);
            dialog->pdfPathEdit()->setText(pdf);
            dialog->accept();
        }
    });
    timer->start();
    ASSERT_TRUE(DFTABPRINT()) << lastPrintError();
    ASSERT_TRUE(QFile::exists(pdf));
    // The temporary folder goes away with the test, so a copy is the way to keep the PDF.
    if (!qEnvironmentVariableIsEmpty("CORVENZIA_KEEP_PDF"))
        QFile::copy(pdf, qEnvironmentVariable("CORVENZIA_KEEP_PDF"));

    QProcess reader;
    reader.start("pdftotext", {"-layout", pdf, "-"});
    ASSERT_TRUE(reader.waitForFinished(60000));
    const std::string text = QString::fromUtf8(reader.readAllStandardOutput()).toStdString();
    for (const auto& layout : codeTableLayouts()) {
        EXPECT_NE(text.find("Tabella: " + layout.title + " (" + layout.table + ")"),
                  std::string::npos)
            << layout.table;
        const Value all = DBTAB2ARR(layout.table);
        // An empty table would let the loop below pass without checking a single entry.
        ASSERT_FALSE(all.array()->empty());
        for (const Value& entry : *all.array()) {
            const std::string code = RTRIM((*entry.array())[0].text());
            const std::string descr = RTRIM((*entry.array())[1].text());
            const size_t at = text.find(code + " ");
            ASSERT_NE(at, std::string::npos) << code;
            EXPECT_NE(text.find(descr, at), std::string::npos) << descr;
        }
    }
}
