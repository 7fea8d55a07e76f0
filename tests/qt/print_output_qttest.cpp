// The Qt outputs of a print run: the painted page (fonts fitted to the grid,
// columns, boxes, images), the PDF file, the preview and the print dialog.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QGraphicsView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QProcess>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QValidator>
#include <climits>
#include <functional>
#include <string>

#include "platform/qt/qt_dialogs.h"
#include "platform/qt/qt_page_painter.h"
#include "platform/qt/qt_print_output.h"
#include "platform/qt/qt_print_port.h"
#include "platform/qt/qt_screen.h"

using namespace corvenzia;

namespace {

PrintedText text(int row, int column, std::string value, bool emphasis = false,
                 const std::string& font = {}) {
    return PrintedText{row, column, std::move(value), emphasis, PrintFont::parse(font)};
}

// A small journal of two pages, 100 columns wide: a heading in a band font,
// a frame with column rules, a rule under the column titles, rows of amounts
// aligned on their last column, and on the second page a frame that runs
// below the foot of the page.
PageModel twoPageReport() {
    PageModel model;
    model.jobName = "PRIMA-NOTA";
    model.rowsPerPage = 66;
    for (int number = 1; number <= 2; ++number) {
        Page page;
        page.number = number;
        page.texts.push_back(text(0, 0, "CONTABILITÀ CORVENZIA", false, "14.ARIAL BOLD"));
        page.texts.push_back(text(0, 88, "Pagina " + std::to_string(number)));
        page.texts.push_back(text(2, 0, "PRIMA-NOTA dal 01-01-2026 al 31-12-2026", true));
        page.boxes.push_back(PrintedBox{0, 4, 0, 100, number == 1 ? 58 : 70});
        page.boxes.push_back(PrintedBox{0, 4, 12, 1, number == 1 ? 58 : 70});
        page.boxes.push_back(PrintedBox{0, 4, 80, 1, number == 1 ? 58 : 70});
        page.texts.push_back(text(5, 2, "DATA", true));
        page.texts.push_back(text(5, 14, "DESCRIZIONE", true));
        page.texts.push_back(text(5, 91, "IMPORTO", true));
        page.boxes.push_back(PrintedBox{1, 6, 0, 100, 1});
        for (int line = 0; line < 50; ++line) {
            int day = (number - 1) * 50 + line + 1;
            std::string amount = std::to_string(day * 37) + "," + (day % 2 ? "50" : "00");
            page.texts.push_back(text(7 + line, 1, "12-03-2026"));
            page.texts.push_back(text(7 + line, 14, "Registrazione numero " + std::to_string(day)));
            page.texts.push_back(text(7 + line, 98 - static_cast<int>(amount.size()), amount));
        }
        page.texts.push_back(text(63, 0, "Totale pagina", true));
        model.pages.push_back(std::move(page));
    }
    return model;
}

bool ink(QRgb pixel) { return qGray(pixel) < 200; }

// The bounding box of the ink inside a region of the image.
struct InkBox {
    int left = INT_MAX, right = -1, top = INT_MAX, bottom = -1;
    bool any() const { return right >= 0; }
};

InkBox inkIn(const QImage& image, QRect region) {
    InkBox box;
    region &= image.rect();
    for (int y = region.top(); y <= region.bottom(); ++y) {
        for (int x = region.left(); x <= region.right(); ++x) {
            if (!ink(image.pixel(x, y))) continue;
            box.left = std::min(box.left, x);
            box.right = std::max(box.right, x);
            box.top = std::min(box.top, y);
            box.bottom = std::max(box.bottom, y);
        }
    }
    return box;
}

int inkOutside(const QImage& image, const QRectF& area) {
    const QRect inside = area.toAlignedRect();
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (!inside.contains(x, y) && ink(image.pixel(x, y))) ++count;
    return count;
}

QImage paintPage(const PageModel& model, const Page& page, QSize size, const QRectF& area,
                 const QString& imageFolder = {}) {
    QImage image(size, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    QtPagePainter(model, imageFolder).paint(painter, area, page);
    painter.end();
    return image;
}

// The ink of one grid row.
QRect rowBand(const CellGrid& grid, int row) {
    return QRectF(grid.area.left(), grid.y(row), grid.area.width(), grid.cellHeight)
        .toAlignedRect();
}

QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

int pdfPageCount(const QByteArray& pdf) {
    return static_cast<int>(
        QString::fromLatin1(pdf).count(QRegularExpression("/Type\\s*/Page(?!s)")));
}

// Acts on a dialog of that class once its modal loop runs.
template <class Dialog>
void whenShown(std::function<void(Dialog&)> act) {
    auto* timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, act] {
        if (auto* dialog = qobject_cast<Dialog*>(QApplication::activeModalWidget())) {
            timer->stop();
            timer->deleteLater();
            act(*dialog);
            // A failed assertion inside leaves the dialog open: close it,
            // or the modal loop waiting on it never returns.
            if (::testing::Test::HasFatalFailure() && dialog->isVisible()) dialog->reject();
        }
    });
    timer->start();
}

void whenDialogShows(std::function<void(PrintChoiceDialog&)> act) {
    whenShown<PrintChoiceDialog>(act);
}

}  // namespace

// ---------------------------------------------------------------------------
// Painted page
// ---------------------------------------------------------------------------

TEST(QtPagePainter, WideReportFillsThePageWidthAndStaysInside) {
    PageModel model;
    model.rowsPerPage = 66;
    Page page;
    std::string digits;
    while (digits.size() < 475) digits += "0123456789";
    digits.resize(475);
    page.texts.push_back(text(0, 0, digits));
    page.texts.push_back(text(33, 0, std::string(475, 'W'), true));
    page.texts.push_back(text(65, 0, digits));
    page.texts.push_back(text(10, 430, "TITOLO IN CARATTERE GRANDE", false, "14.ARIAL BOLD"));
    model.pages.push_back(page);
    ASSERT_EQ(model.columns(), 475);

    const QSize size(3508, 2480);  // A4 landscape at 300 dots per inch
    const QRectF area(118, 118, 3272, 2244);
    QImage image(size, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    QtPagePainter pages(model);
    const CellGrid grid = pages.fit(&image, area);
    pages.paint(painter, area, page);
    painter.end();

    // The font is sized by the width: a character fits its cell, plain and bold,
    // and the rows have room to spare.
    EXPECT_LE(grid.plainAdvance, grid.cellWidth + 1e-6);
    EXPECT_LE(grid.emphasisAdvance, grid.cellWidth + 1e-6);
    EXPECT_GE(grid.plainAdvance, grid.cellWidth * 0.95);
    EXPECT_LT(grid.plain.ascent() + grid.plain.descent(), grid.cellHeight);

    EXPECT_EQ(inkOutside(image, area), 0);
    for (int row : {0, 33, 65}) {
        InkBox line = inkIn(image, rowBand(grid, row));
        ASSERT_TRUE(line.any()) << row;
        EXPECT_LE(line.left, area.left() + grid.cellWidth) << row;
        // The last character sits in the last cell, not cut and not short of it.
        EXPECT_GE(line.right, grid.x(474)) << row;
        EXPECT_LE(line.right, grid.x(475)) << row;
    }
}

TEST(QtPagePainter, NarrowReportUsesAtLeastEightyColumnsAndFitsRows) {
    PageModel model;
    model.rowsPerPage = 66;
    Page page;
    page.texts.push_back(text(65, 0, "ULTIMA RIGA"));
    model.pages.push_back(page);
    const QSize size(1240, 1754);  // A4 upright at 150 dots per inch
    const QRectF area(59, 59, 1122, 1636);
    const QImage image = paintPage(model, page, size, area);
    const CellGrid grid = QtPagePainter(model).fit(&image, area);
    EXPECT_EQ(grid.columns, kMinimumPrintColumns);
    EXPECT_NEAR(grid.cellHeight * 66, area.height(), 0.01);
    InkBox last = inkIn(image, rowBand(grid, 65));
    ASSERT_TRUE(last.any());
    EXPECT_EQ(inkOutside(image, area), 0);
    EXPECT_LT(last.right, area.left() + 12 * grid.cellWidth);
}

TEST(QtPagePainter, ColumnsLineUpAcrossRowsPlainAndBold) {
    PageModel model;
    model.rowsPerPage = 20;
    Page page;
    page.texts.push_back(text(0, 299, "X"));
    page.texts.push_back(text(2, 0, std::string(300, 'X')));
    page.texts.push_back(text(4, 0, std::string(300, 'X'), true));
    page.texts.push_back(text(6, 150, std::string(150, 'X')));
    model.pages.push_back(page);
    const QRectF area(20, 20, 2960, 760);
    const QImage image = paintPage(model, page, QSize(3000, 800), area);
    const CellGrid grid = QtPagePainter(model).fit(&image, area);

    const int single = inkIn(image, rowBand(grid, 0)).right;
    for (int row : {2, 4, 6}) EXPECT_NEAR(inkIn(image, rowBand(grid, row)).right, single, 2) << row;
    EXPECT_NEAR(inkIn(image, rowBand(grid, 6)).left, area.left() + 150 * grid.cellWidth,
                grid.cellWidth / 2);
}

TEST(QtPagePainter, BoxesFrameTheirCellsAndAreCutAtTheFoot) {
    PageModel model;
    model.rowsPerPage = 66;
    Page page;
    page.boxes.push_back(PrintedBox{0, 10, 10, 30, 100});  // runs below the page
    page.boxes.push_back(PrintedBox{1, 40, 50, 20, 5});
    page.boxes.push_back(PrintedBox{0, 20, 60, 30, 1});  // a rule
    page.texts.push_back(text(99, 0, "fuori pagina"));
    model.pages.push_back(page);
    const QRectF area(50, 50, 900, 1300);
    const QImage image = paintPage(model, page, QSize(1000, 1400), area);
    const CellGrid grid = QtPagePainter(model).fit(&image, area);

    EXPECT_EQ(inkOutside(image, area), 0);
    // The long frame: top edge along the top of row 10, sides along the outer
    // edges of columns 10 and 39, down to the foot, no bottom edge.
    const int left = static_cast<int>(grid.x(10)), right = static_cast<int>(grid.x(40));
    const int top = static_cast<int>(grid.y(10));
    EXPECT_TRUE(ink(image.pixel((left + right) / 2, top)) ||
                ink(image.pixel((left + right) / 2, top + 1)));
    const int foot = static_cast<int>(area.bottom()) - 2;
    InkBox lastLine =
        inkIn(image, QRect(static_cast<int>(area.left()), foot, static_cast<int>(area.width()), 1));
    ASSERT_TRUE(lastLine.any());
    EXPECT_NEAR(lastLine.left, left, 2);
    EXPECT_NEAR(lastLine.right, right, 2);
    EXPECT_FALSE(inkIn(image, QRect(left + 4, foot, right - left - 8, 1)).any());

    // The cell box closes along the bottom of its last row, below what prints there.
    const int cellBottom = static_cast<int>(grid.y(45));
    InkBox bottomEdge = inkIn(image, QRect(static_cast<int>(grid.x(51)), cellBottom - 1,
                                           static_cast<int>(18 * grid.cellWidth), 3));
    EXPECT_TRUE(bottomEdge.any());
    // The rule is a single line on its row.
    QRect ruleRow = rowBand(grid, 20);
    ruleRow.setLeft(static_cast<int>(grid.x(45)));
    InkBox rule = inkIn(image, ruleRow);
    ASSERT_TRUE(rule.any());
    EXPECT_NEAR(rule.left, grid.x(60.5), 2);
    EXPECT_NEAR(rule.right, grid.x(89.5), 2);
    EXPECT_LE(rule.bottom - rule.top, 3);
}

TEST(QtPagePainter, ImagesFromTheWorkingFolderAnyCaseMissingLeftEmpty) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    QImage logo(60, 30, QImage::Format_RGB32);
    logo.fill(Qt::red);
    ASSERT_TRUE(logo.save(folder.filePath("LOGO.BMP"), "BMP"));
    QFile broken(folder.filePath("ROTTO.BMP"));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("non è una bitmap");
    broken.close();

    PageModel model;
    model.rowsPerPage = 66;
    Page page;
    page.images.push_back(PrintedImage{0, 0, "logo.bmp"});
    page.images.push_back(PrintedImage{30, 40, "ASSENTE.BMP"});
    page.images.push_back(PrintedImage{40, 40, "ROTTO.BMP"});
    model.pages.push_back(page);
    const QRectF area(20, 20, 960, 1360);
    const QImage image = paintPage(model, page, QSize(1000, 1400), area, folder.path());
    const CellGrid grid = QtPagePainter(model).fit(&image, area);

    EXPECT_EQ(image.pixel(25, 25), qRgb(255, 0, 0));
    EXPECT_EQ(image.pixel(75, 45), qRgb(255, 0, 0));
    EXPECT_NE(image.pixel(85, 55), qRgb(255, 0, 0));
    EXPECT_FALSE(inkIn(image, QRect(0, static_cast<int>(grid.y(30)), 1000, 800)).any());

    // A logo taller than the rows its band leaves it is shrunk into them.
    Page header;
    header.images.push_back(PrintedImage{1, 0, "logo.bmp", 1});
    const QImage small = paintPage(model, header, QSize(1000, 1400), area, folder.path());
    EXPECT_EQ(small.pixel(22, static_cast<int>(grid.y(1)) + 2), qRgb(255, 0, 0));
    ASSERT_LT(grid.cellHeight, 30);  // the bitmap is taller than the row
    EXPECT_FALSE(inkIn(small, QRect(0, static_cast<int>(grid.y(2)) + 1, 1000, 200)).any());
}

TEST(QtPagePainter, BandFontsScaleFromTheDefaultFont) {
    QFont base("DejaVu Sans Mono");
    base.setPointSizeF(8.0);
    struct Case {
        const char* spec;
        double points;
        bool bold;
        bool italic;
    } cases[] = {
        {"12.ARIAL BOLD", 9.6, true, false},
        {"9.Tahoma", 7.2, false, false},
        {"14.arial bold italic", 11.2, true, true},
        {"10.FACCIA INESISTENTE", 8.0, false, false},
    };
    for (const Case& c : cases) {
        QFont font = qtPrintFont(PrintFont::parse(c.spec), base);
        EXPECT_NEAR(font.pointSizeF(), c.points, 0.01) << c.spec;
        EXPECT_EQ(font.bold(), c.bold) << c.spec;
        EXPECT_EQ(font.italic(), c.italic) << c.spec;
        EXPECT_FALSE(QFontInfo(font).family().isEmpty()) << c.spec;
        EXPECT_FALSE(QFontInfo(font).fixedPitch()) << c.spec;  // a sans face, not the grid's
    }
    EXPECT_EQ(qtPrintFont(PrintFont{}, base), base);
}

// ---------------------------------------------------------------------------
// PDF, orientation, preview
// ---------------------------------------------------------------------------

TEST(QtPrintOutput, TwoPageReportAsPdf) {
    QTemporaryDir folder;
    const QString path = folder.filePath("prima-nota.pdf");
    std::string error;
    ASSERT_TRUE(writePdf(twoPageReport(), path, folder.path(), error)) << error;
    const QByteArray pdf = readAll(path);
    EXPECT_TRUE(pdf.startsWith("%PDF-"));
    EXPECT_EQ(pdfPageCount(pdf), 2);
    // An existing file is replaced by the new print.
    PageModel one = twoPageReport();
    one.pages.pop_back();
    ASSERT_TRUE(writePdf(one, path, folder.path(), error)) << error;
    EXPECT_EQ(pdfPageCount(readAll(path)), 1);
}

TEST(QtPrintOutput, PdfThatCannotBeWrittenSaysWhyAndKeepsTheOldFile) {
    QTemporaryDir folder;
    const QString kept = folder.filePath("vecchia.pdf");
    {
        QFile old(kept);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("%PDF-vecchia");
    }
    ASSERT_TRUE(QDir(folder.path()).mkdir("cartella.pdf"));
    struct Case {
        QString path;
        std::string message;
    } cases[] = {
        {"", "Manca il nome del file PDF."},
        {"   ", "Manca il nome del file PDF."},
        {folder.filePath("manca/stampa.pdf"),
         "Impossibile scrivere il file PDF " + folder.filePath("manca/stampa.pdf").toStdString() +
             ": file o cartella inesistente (No such file or directory)."},
        {folder.filePath("cartella.pdf"), "Impossibile scrivere il file PDF " +
                                              folder.filePath("cartella.pdf").toStdString() +
                                              ": è una cartella (Is a directory)."},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_FALSE(writePdf(twoPageReport(), c.path, {}, error)) << c.path.toStdString();
        EXPECT_EQ(error, c.message);
    }
    EXPECT_FALSE(QFileInfo::exists(folder.filePath("manca/stampa.pdf")));
    EXPECT_EQ(readAll(kept), QByteArray("%PDF-vecchia"));
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden | QDir::System),
              QStringList{"vecchia.pdf"})
        << "no file half-written is left";
}

TEST(QtPrintOutput, WideReportsTurnThePageAndTheWidestTakeA3) {
    struct Case {
        int columns;
        QPageLayout::Orientation orientation;
    } cases[] = {
        {40, QPageLayout::Portrait},
        {80, QPageLayout::Portrait},
        {132, QPageLayout::Landscape},
        {475, QPageLayout::Landscape},
    };
    for (const Case& c : cases) {
        PageModel model;
        model.rowsPerPage = 66;
        model.pages.push_back(Page{1, {text(0, 0, std::string(c.columns, '9'))}, {}, {}});
        EXPECT_EQ(printOrientation(model), c.orientation) << c.columns;
    }
    // The PDF of a report too wide for A4 is A3 landscape.
    PageModel wide;
    wide.pages.push_back(Page{1, {text(0, 0, std::string(475, '9'))}, {}, {}});
    QTemporaryDir folder;
    std::string error;
    ASSERT_TRUE(writePdf(wide, folder.filePath("largo.pdf"), {}, error)) << error;
    QRegularExpressionMatch box =
        QRegularExpression("/MediaBox \\[0 0 ([0-9.]+) ([0-9.]+)\\]")
            .match(QString::fromLatin1(readAll(folder.filePath("largo.pdf"))));
    ASSERT_TRUE(box.hasMatch());
    EXPECT_NEAR(box.captured(1).toDouble(), 1191, 1);
    EXPECT_NEAR(box.captured(2).toDouble(), 842, 1);
}

// The PDF as a reader shows it (poppler's pdftoppm): a wide page keeps its
// columns and stays inside the margins. Skipped where poppler is not installed.
TEST(QtPrintOutput, WidePdfKeepsItsColumnsInsideTheMargins) {
    if (QStandardPaths::findExecutable("pdftoppm").isEmpty())
        GTEST_SKIP() << "pdftoppm non installato";
    PageModel model;
    model.rowsPerPage = 66;
    Page page;
    page.texts.push_back(text(0, 0, std::string(237, ' ') + "X"));
    page.texts.push_back(text(2, 237, "X"));
    page.texts.push_back(text(4, 0, std::string(475, 'X')));
    page.texts.push_back(text(6, 474, "X"));
    page.boxes.push_back(PrintedBox{0, 10, 0, 475, 80});
    model.pages.push_back(page);
    QTemporaryDir folder;
    std::string error;
    ASSERT_TRUE(writePdf(model, folder.filePath("largo.pdf"), {}, error)) << error;
    QProcess raster;
    raster.start("pdftoppm", {"-png", "-r", "300", "-singlefile", folder.filePath("largo.pdf"),
                              folder.filePath("largo")});
    ASSERT_TRUE(raster.waitForFinished(60000));
    const QImage image(folder.filePath("largo.png"));
    ASSERT_FALSE(image.isNull());
    ASSERT_GT(image.width(), image.height());

    const double dots = 300 / 25.4;  // per millimetre
    const QRectF area(10 * dots, 10 * dots, image.width() - 20 * dots, image.height() - 20 * dots);
    const double cell = area.width() / 475, row = area.height() / 66;
    auto band = [&](int r) {
        return QRectF(area.left(), area.top() + r * row, area.width(), row).toAlignedRect();
    };
    EXPECT_EQ(inkOutside(image, area.adjusted(-2, -2, 2, 2)), 0);
    // A character keeps its column whether it ends a long text or stands alone.
    EXPECT_NEAR(inkIn(image, band(0)).left, inkIn(image, band(2)).left, cell / 3);
    EXPECT_NEAR(inkIn(image, band(4)).right, inkIn(image, band(6)).right, cell / 3);
    EXPECT_GE(inkIn(image, band(4)).right, area.left() + 474 * cell);
    // The frame's sides run along the outer edges of its first and last columns
    // (within the width of the line and the rounding of the margins).
    const InkBox side = inkIn(image, band(20));
    EXPECT_NEAR(side.left, area.left(), 4);
    EXPECT_NEAR(side.right, area.left() + 475 * cell, 4);
}

TEST(QtPrintOutput, PrinterJobPrintsTheChosenPages) {
    // A printer that writes a file stands in for a real one.
    QTemporaryDir folder;
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(folder.filePath("stampante.pdf"));
    std::string error;
    ASSERT_TRUE(printPages(twoPageReport(), printer, {}, error)) << error;
    EXPECT_EQ(pdfPageCount(readAll(folder.filePath("stampante.pdf"))), 2);

    printer.setOutputFileName(folder.filePath("pagina2.pdf"));
    printer.setPrintRange(QPrinter::PageRange);
    printer.setFromTo(2, 2);
    ASSERT_TRUE(printPages(twoPageReport(), printer, {}, error)) << error;
    EXPECT_EQ(pdfPageCount(readAll(folder.filePath("pagina2.pdf"))), 1);
}

TEST(QtPrintOutput, PreviewShowsEveryPage) {
    const PageModel model = twoPageReport();
    QPrinter printer(QPrinter::HighResolution);
    QPrintPreviewDialog dialog(&printer);
    attachPreview(dialog, printer, model, {});
    dialog.open();
    QApplication::processEvents();
    auto* preview = dialog.findChild<QPrintPreviewWidget*>();
    ASSERT_NE(preview, nullptr);
    preview->updatePreview();
    QApplication::processEvents();
    EXPECT_EQ(preview->pageCount(), 2);
    dialog.close();
}

// ---------------------------------------------------------------------------
// Print dialog and delivery
// ---------------------------------------------------------------------------

TEST(QtPrintPort, CancelLeavesTheJobAsItWas) {
    QtPrintPort port;
    PrintConfig job = DFPRNCFG();
    job.jobName = "BILANCINO";
    job.outputPath = "prima";
    whenDialogShows([](PrintChoiceDialog& dialog) { dialog.reject(); });
    EXPECT_FALSE(port.choose(job, {}));
    EXPECT_EQ(job.outputPath, "prima");
    EXPECT_EQ(job.destination, PrintDestination::Printer);
}

TEST(QtPrintPort, PdfChosenInTheDialogIsWrittenThere) {
    QTemporaryDir folder;
    const QString path = folder.filePath("bilancino.pdf");
    QTemporaryDir work;
    QtPrintPort port;
    port.setWorkingFolder(work.path());
    PrintConfig job = DFPRNCFG();
    job.jobName = "BILANCINO CONTI";
    bool refusedEmpty = false;
    QString suggested;
    whenDialogShows([&](PrintChoiceDialog& dialog) {
        suggested = dialog.pdfPathEdit()->text();
        dialog.pdfButton()->setChecked(true);
        dialog.pdfPathEdit()->setText("");
        dialog.accept();  // no file name: stays open and says so
        refusedEmpty =
            dialog.isVisible() && dialog.messageLabel()->text() == "Indicare il nome del file PDF.";
        dialog.pdfPathEdit()->setText(path);
        dialog.accept();
    });
    ASSERT_TRUE(port.choose(job, {}));
    EXPECT_TRUE(refusedEmpty);
    // The first file is offered in the working folder.
    EXPECT_EQ(suggested, QDir(work.path()).filePath("BILANCINO_CONTI.pdf"));
    EXPECT_EQ(job.destination, PrintDestination::PdfFile);
    EXPECT_EQ(job.outputPath, path.toStdString());

    std::string error;
    ASSERT_TRUE(port.deliver(twoPageReport(), job, error)) << error;
    EXPECT_EQ(pdfPageCount(readAll(path)), 2);

    // The next dialog offers the PDF again, in the same folder.
    PrintConfig next = DFPRNCFG();
    next.jobName = "PRIMA-NOTA";
    whenDialogShows([&](PrintChoiceDialog& dialog) {
        suggested = dialog.pdfPathEdit()->text();
        EXPECT_TRUE(dialog.pdfButton()->isChecked());
        dialog.accept();
    });
    ASSERT_TRUE(port.choose(next, {}));
    EXPECT_EQ(suggested, folder.filePath("PRIMA-NOTA.pdf"));

    next.outputPath = folder.filePath("manca/prima-nota.pdf").toStdString();
    EXPECT_FALSE(port.deliver(twoPageReport(), next, error));
    EXPECT_EQ(error, "Impossibile scrivere il file PDF " + next.outputPath +
                         ": file o cartella inesistente (No such file or directory).");
}

// From the keyboard: the destination's hot key takes the cursor on to its
// field, so the name typed next is the file's.
TEST(QtPrintPort, TheFileNameTypedAfterAltPIsTheFiles) {
    QTemporaryDir work;
    QtPrintPort port;
    port.setWorkingFolder(work.path());
    PrintConfig job = DFPRNCFG();
    job.jobName = "CONTO ECONOMICO";
    const QString path = QDir(work.path()).filePath("mio.pdf");
    whenDialogShows([&](PrintChoiceDialog& dialog) {
        dialog.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
        QTest::keyClick(dialog.focusWidget(), Qt::Key_P, Qt::AltModifier);
        // A hot key clicks its button a moment later (with no printer on the
        // machine the button is checked already, so wait for the cursor).
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                return dialog.pdfButton()->isChecked() &&
                       dialog.focusWidget() == dialog.pdfPathEdit();
            },
            2000));
        QTest::keyClicks(dialog.focusWidget(), path);
        QTest::keyClick(dialog.focusWidget(), Qt::Key_Return);
    });
    ASSERT_TRUE(port.choose(job, {}));
    EXPECT_EQ(job.destination, PrintDestination::PdfFile);
    EXPECT_EQ(job.outputPath, path.toStdString());
}

// Through the screen, a report written to a PDF file says where it went,
// whether its pages came whole or one at a time; a file that could not be
// written says nothing of the kind (its error is the report's to show).
TEST(QtPrintPort, TheScreenTellsWhereAPdfWent) {
    QTemporaryDir folder;
    QtScreen screen(folder.path());
    PrintDialogPort& port = screen.printDialog();
    QStringList told;
    QTimer watch;  // reads and closes every notice
    watch.setInterval(5);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (auto* box = qobject_cast<ChoiceDialog*>(QApplication::activeModalWidget())) {
            told << box->findChild<QLabel*>("text")->text();
            box->done(1);
        }
    });
    watch.start();
    const PageModel report = twoPageReport();
    std::string error;

    PrintConfig whole = DFPRNCFG();
    whole.destination = PrintDestination::PdfFile;
    whole.outputPath = folder.filePath("intero.pdf").toStdString();
    ASSERT_TRUE(port.deliver(report, whole, error)) << error;

    PrintConfig streamed = whole;
    streamed.outputPath = folder.filePath("a-pagine.pdf").toStdString();
    std::unique_ptr<PageSink> sink = port.openStream(streamed, error);
    ASSERT_TRUE(sink) << error;
    PageModel frame = report;
    frame.pages.clear();
    for (const Page& page : report.pages) ASSERT_TRUE(sink->page(frame, page, error)) << error;
    EXPECT_EQ(told.size(), 1);  // the second not before its file is whole
    ASSERT_TRUE(sink->finish(report, error)) << error;

    PrintConfig nowhere = whole;
    nowhere.outputPath = folder.filePath("manca/x.pdf").toStdString();
    EXPECT_FALSE(port.deliver(report, nowhere, error));

    EXPECT_EQ(told, (QStringList{"Stampa salvata nel file:\n" + folder.filePath("intero.pdf"),
                                 "Stampa salvata nel file:\n" + folder.filePath("a-pagine.pdf")}));
}

TEST(QtPrintPort, PrinterThatIsNotThereIsReported) {
    QtPrintPort port;
    PrintConfig job = DFPRNCFG();
    job.destination = PrintDestination::Printer;
    job.printerName = "STAMPANTE-INESISTENTE";
    std::string error;
    EXPECT_FALSE(port.deliver(twoPageReport(), job, error));
    EXPECT_EQ(error, "La stampante STAMPANTE-INESISTENTE non è disponibile.");
}

// Without a working folder the first PDF is offered in the current folder,
// never in the home folder.
TEST(QtPrintPort, PdfIsFirstOfferedInTheCurrentFolder) {
    QtPrintPort port;
    PrintConfig job = DFPRNCFG();
    job.jobName = "Conto economico";
    QString suggested;
    whenDialogShows([&](PrintChoiceDialog& dialog) {
        suggested = dialog.pdfPathEdit()->text();
        dialog.reject();
    });
    EXPECT_FALSE(port.choose(job, {}));
    EXPECT_EQ(suggested, QDir::current().absoluteFilePath("Conto_economico.pdf"));
}

// The preview opens as large as the desktop allows with the page as wide as
// the window, and is read with the keys: PgDown and PgUp turn the page, End
// and Home go to the last and the first, Ctrl with plus or minus zooms, Esc
// goes back.
TEST(QtPrintPort, PreviewFillsTheDesktopAndIsReadWithTheKeys) {
    PageModel report = twoPageReport();
    report.pages.push_back(report.pages.front());
    report.pages.back().number = 3;
    QtPrintPort port;
    PrintConfig job = DFPRNCFG();
    job.destination = PrintDestination::Preview;
    struct Seen {
        QSize size, desktop;
        bool maximised = false, top = false;
        QPrintPreviewWidget::ZoomMode mode = QPrintPreviewWidget::CustomZoom;
        std::vector<int> pages;
        QString pageField;
        double fitted = 0, zoomedIn = 0, zoomedOut = 0;
    } seen;
    whenShown<QPrintPreviewDialog>([&](QPrintPreviewDialog& dialog) {
        auto* preview = dialog.findChild<QPrintPreviewWidget*>();
        ASSERT_NE(preview, nullptr);
        QApplication::processEvents();
        seen.size = dialog.frameGeometry().size();
        seen.desktop = dialog.screen()->availableGeometry().size();
        seen.maximised = dialog.windowState() & Qt::WindowMaximized;
        seen.mode = preview->zoomMode();
        seen.fitted = preview->zoomFactor();
        // The first page shows from its top.
        QApplication::processEvents();
        if (auto* view = preview->findChild<QGraphicsView*>())
            seen.top = view->verticalScrollBar()->value() == view->verticalScrollBar()->minimum();
        // The keys go where the keyboard is, as a person's do.
        auto press = [&](int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
            QWidget* at = QApplication::focusWidget() ? QApplication::focusWidget() : preview;
            QTest::keyClick(at, Qt::Key(key), modifiers);
            seen.pages.push_back(preview->currentPage());
        };
        press(Qt::Key_PageDown);
        press(Qt::Key_PageDown);
        press(Qt::Key_PageDown);  // stays on the last page
        press(Qt::Key_PageUp);
        press(Qt::Key_Home);
        press(Qt::Key_End);
        // The dialog's own page number follows.
        for (auto* field : dialog.findChildren<QLineEdit*>())
            if (field->validator() && qobject_cast<const QIntValidator*>(field->validator()))
                seen.pageField = field->text();
        press(Qt::Key_Plus, Qt::ControlModifier);
        seen.zoomedIn = preview->zoomFactor();
        press(Qt::Key_Minus, Qt::ControlModifier);
        press(Qt::Key_Minus, Qt::ControlModifier);
        seen.zoomedOut = preview->zoomFactor();
        press(Qt::Key_Escape);
    });
    std::string error;
    EXPECT_TRUE(port.deliver(report, job, error)) << error;
    EXPECT_TRUE(seen.maximised);
    EXPECT_EQ(seen.size, seen.desktop);
    EXPECT_EQ(seen.mode, QPrintPreviewWidget::FitToWidth);
    EXPECT_TRUE(seen.top);
    EXPECT_EQ(seen.pages, (std::vector<int>{2, 3, 3, 2, 1, 3, 3, 3, 3, 3}));
    EXPECT_EQ(seen.pageField, "3");
    EXPECT_GT(seen.zoomedIn, seen.fitted);
    EXPECT_LT(seen.zoomedOut, seen.fitted);
}
