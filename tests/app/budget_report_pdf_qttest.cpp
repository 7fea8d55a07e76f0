// The 475-column page of the budget income statements as a PDF: landscape,
// every column on the page, the figures readable back from the file.
#include <gtest/gtest.h>

#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "budget-reports/budget_reports.h"
#include "platform/print/print.h"
#include "platform/qt/qt_print_output.h"
#include "platform/runtime/picture.h"
#include "selection/report_data.h"

using namespace corvenzia;

namespace {

struct BudgetPdf : corvenzia::testing::ReportDataTest {
    void SetUp() override {
        ReportDataTest::SetUp();
        putCodeEntry("TAB_GRUP", "G1", {{"GRU_DESCR", Value("Vendite")}});
        putCodeEntry("TAB_CENC", "C1", {{"CEN_DESCR", Value("Sede")}});
        putCodeEntry("TAB_GEN", "0001", {{"GEN_RAGION", Value("Corvenzia S.r.l.")}});
        addRows("BUDGET", {{{"BUD_ANNO", Value("2024")},
                            {"BUD_CENCOS", Value("C1")},
                            {"BUD_TIPO", Value("R")},
                            {"BUD_GRUPPO", Value("G1")},
                            {"BUD_DIC", Value(Decimal(1234))},
                            {"CON_DIC", Value(Decimal(4321))}}});
    }
};

}  // namespace

TEST_F(BudgetPdf, WidePageTurnsToLandscapeAndKeepsEveryColumn) {
    // A logo far taller than the page header, named in another case.
    QImage logo(400, 300, QImage::Format_RGB32);
    logo.fill(Qt::darkGreen);
    ASSERT_TRUE(logo.save(QString::fromStdString((folder.path() / "LOGO.BMP").string()), "BMP"));
    screen.type("cGet20", "x").action("wri").action("esc");
    ASSERT_TRUE(BUDPr1BExe());
    const PageModel model = lastPrintedPages();
    ASSERT_EQ(model.pages.size(), 1u);
    EXPECT_EQ(model.columns(), 475);
    EXPECT_EQ(printOrientation(model), QPageLayout::Landscape);

    QTemporaryDir out;
    const QString pdf = qEnvironmentVariableIsSet("CORVENZIA_KEEP_PDF")
                            ? qEnvironmentVariable("CORVENZIA_KEEP_PDF")
                            : out.filePath("conto.pdf");
    std::string error;
    ASSERT_TRUE(writePdf(model, pdf, QString::fromStdString(folder.path().string()), error))
        << error;
    if (QStandardPaths::findExecutable("pdftotext").isEmpty())
        GTEST_SKIP() << "pdftotext non installato";
    QProcess p;
    p.start("pdftotext", {"-layout", pdf, "-"});
    ASSERT_TRUE(p.waitForFinished(30000));
    const QString text = QString::fromUtf8(p.readAllStandardOutput());
    // The last column group and its December figures made it onto the page.
    for (const char* s : {"CORVENZIA S.R.L.", "DICEMBRE", "TOTALE", "4,321", "1,234", "3,087",
                          "MARGINE DI CONTRIBUZIONE", "Fine Pagina"})
        EXPECT_TRUE(text.contains(s)) << s;
}
