#include "platform/qt/qt_print_output.h"

#include <QFileInfo>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPdfWriter>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QSaveFile>
#include <algorithm>

#include "platform/qt/qt_page_painter.h"

namespace corvenzia {

namespace {

// Device units of the printable area: painters on paged devices start at the
// top-left corner of the area inside the margins.
QRectF printableArea(const QPagedPaintDevice& device) {
    return QRectF(0, 0, device.width(), device.height());
}

std::string text(const QString& s) { return s.toStdString(); }

}  // namespace

QPageSize printPaper(const PageModel& model) {
    return QPageSize(model.columns() > 300 ? QPageSize::A3 : QPageSize::A4);
}

QPageLayout::Orientation printOrientation(const PageModel& model, const QPageSize& size,
                                          const QMarginsF& marginsMm) {
    const QtPagePainter painter(model);
    const QSizeF paper = size.size(QPageSize::Millimeter);
    const double across = paper.width() - marginsMm.left() - marginsMm.right();
    const double down = paper.height() - marginsMm.top() - marginsMm.bottom();
    // Margins keep their sides when the page turns.
    const double acrossTurned = paper.height() - marginsMm.left() - marginsMm.right();
    const double downTurned = paper.width() - marginsMm.top() - marginsMm.bottom();
    // Height of a character cell when the grid fills a width by a height.
    auto cell = [&](double width, double height) {
        return std::min(width / painter.columns() / painter.cellAspect(), height / painter.rows());
    };
    // Landscape only when it prints larger; an 80-column page stays upright.
    return cell(acrossTurned, downTurned) > cell(across, down) ? QPageLayout::Landscape
                                                               : QPageLayout::Portrait;
}

bool paintPages(const PageModel& model, QPainter& painter, QPagedPaintDevice& device,
                const QString& imageFolder, int from, int to) {
    const QtPagePainter pages(model, imageFolder);
    const int count = static_cast<int>(model.pages.size());
    const int first = from > 0 ? from : 1;
    const int last = to > 0 ? std::min(to, count) : count;
    bool started = false;
    for (int number = first; number <= last; ++number) {
        if (started && !device.newPage()) return false;
        started = true;
        pages.paint(painter, printableArea(device), model.pages[number - 1]);
    }
    return true;
}

PdfPageSink::PdfPageSink(const QString& path, const QString& imageFolder)
    : path_(path), imageFolder_(imageFolder), file_(path) {}

PdfPageSink::~PdfPageSink() {
    if (painter_.isActive()) painter_.end();
    writer_.reset();
    if (!committed_) file_.cancelWriting();
}

std::string PdfPageSink::failed() const {
    return "Impossibile scrivere il file PDF " + text(path_) + ".";
}

bool PdfPageSink::open(std::string& error) {
    if (path_.trimmed().isEmpty()) {
        error = "Manca il nome del file PDF.";
        return false;
    }
    if (!file_.open(QIODevice::WriteOnly)) {
        error = failed();
        return false;
    }
    return true;
}

bool PdfPageSink::page(const PageModel& frame, const Page& page, std::string& error) {
    if (!writer_) {
        // The paper is set by the first page: its width decides the orientation.
        writer_ = std::make_unique<QPdfWriter>(&file_);
        writer_->setCreator("Contabilità Corvenzia");
        writer_->setTitle(QString::fromStdString(frame.jobName));
        writer_->setResolution(600);
        writer_->setPageSize(printPaper(frame));
        writer_->setPageMargins(kPrintMarginsMm, QPageLayout::Millimeter);
        writer_->setPageOrientation(printOrientation(frame, printPaper(frame)));
        if (!painter_.begin(writer_.get())) {
            error = failed();
            return false;
        }
    } else if (!writer_->newPage()) {
        error = failed();
        return false;
    }
    QtPagePainter(frame, imageFolder_).paint(painter_, printableArea(*writer_), page);
    return true;
}

bool PdfPageSink::finish(const PageModel&, std::string& error) {
    const bool painted = writer_ && painter_.end();
    writer_.reset();
    if (!painted || !file_.commit()) {
        error = failed();
        return false;
    }
    committed_ = true;
    return true;
}

bool writePdf(const PageModel& model, const QString& path, const QString& imageFolder,
              std::string& error) {
    PdfPageSink sink(path, imageFolder);
    if (!sink.open(error)) return false;
    for (const Page& page : model.pages)
        if (!sink.page(model, page, error)) return false;
    return sink.finish(model, error);
}

bool printPages(const PageModel& model, QPrinter& printer, const QString& imageFolder,
                std::string& error) {
    const QString name = printer.printerName();
    if (!printer.isValid()) {
        error = "La stampante " + text(name) + " non è disponibile.";
        return false;
    }
    printer.setDocName(QString::fromStdString(model.jobName));
    printer.setPageOrientation(printOrientation(model, printer.pageLayout().pageSize()));
    QPainter painter;
    if (!painter.begin(&printer)) {
        error = "Impossibile avviare la stampa sulla stampante " + text(name) + ".";
        return false;
    }
    int from = 0, to = 0;
    if (printer.printRange() == QPrinter::PageRange) {
        from = printer.fromPage();
        to = printer.toPage();
    }
    bool painted = paintPages(model, painter, printer, imageFolder, from, to);
    if (!painter.end() || !painted || printer.printerState() == QPrinter::Error) {
        error = "La stampa sulla stampante " + text(name) + " non è riuscita.";
        return false;
    }
    return true;
}

void attachPreview(QPrintPreviewDialog& dialog, QPrinter& printer, const PageModel& model,
                   const QString& imageFolder) {
    printer.setDocName(QString::fromStdString(model.jobName));
    printer.setPageSize(printPaper(model));
    printer.setPageOrientation(printOrientation(model, printer.pageLayout().pageSize()));
    QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested, &dialog,
                     [&model, imageFolder](QPrinter* target) {
                         QPainter painter(target);
                         paintPages(model, painter, *target, imageFolder);
                     });
}

}  // namespace corvenzia
