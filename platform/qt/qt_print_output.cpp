#include "platform/qt/qt_print_output.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QGraphicsView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPdfWriter>
#include <QPointer>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QTimer>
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

// The preview as a reader uses it. Its keys, wherever its keyboard is: PgDown
// and PgUp turn the page, Home and End go to the first and the last page
// (outside the dialog's own number fields, where they move the cursor), Ctrl
// with plus or minus zooms; Esc stays the dialog's own. A page fitted to the
// width shows from its top whenever the window changes size (the window is
// maximised only once shown), as it does when the fit is chosen.
class PreviewReader final : public QObject {
  public:
    PreviewReader(QPrintPreviewDialog& dialog, QPrintPreviewWidget& preview)
        : QObject(&dialog), dialog_(dialog), preview_(preview) {
        if (auto* view = preview.findChild<QGraphicsView*>()) viewport_ = view->viewport();
        qApp->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Resize && watched == viewport_) {
            // After the preview's own fit to the new size, which keeps the middle.
            QTimer::singleShot(0, &preview_, [preview = &preview_] {
                if (preview->zoomMode() == QPrintPreviewWidget::FitToWidth) preview->fitToWidth();
            });
            return false;
        }
        if (event->type() != QEvent::KeyPress) return false;
        auto* widget = qobject_cast<QWidget*>(watched);
        if (!widget || widget->window() != &dialog_) return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        const bool control = key->modifiers() & Qt::ControlModifier;
        const bool inField = qobject_cast<QLineEdit*>(widget) != nullptr;
        switch (key->key()) {
            case Qt::Key_PageDown:
                return turnTo(preview_.currentPage() + 1);
            case Qt::Key_PageUp:
                return turnTo(preview_.currentPage() - 1);
            case Qt::Key_Home:
                return !inField && turnTo(1);
            case Qt::Key_End:
                return !inField && turnTo(preview_.pageCount());
            case Qt::Key_Plus:
            case Qt::Key_Equal:
                return control && zoom(true);
            case Qt::Key_Minus:
                return control && zoom(false);
            default:
                return false;
        }
    }

  private:
    bool turnTo(int page) {
        preview_.setCurrentPage(std::clamp(page, 1, std::max(preview_.pageCount(), 1)));
        // The dialog's page number and arrows follow the preview's signal.
        emit preview_.previewChanged();
        return true;
    }

    bool zoom(bool in) {
        // A zoom of one's own ends the fitting, as the dialog's zoom buttons do.
        auto* width = dialog_.findChild<QAction*>("fitWidthAction");
        auto* page = dialog_.findChild<QAction*>("fitPageAction");
        if (width && page) {
            if (width->actionGroup()) width->actionGroup()->setExclusive(false);
            width->setChecked(false);
            page->setChecked(false);
        }
        if (in)
            preview_.zoomIn();
        else
            preview_.zoomOut();
        emit preview_.previewChanged();
        return true;
    }

    QPrintPreviewDialog& dialog_;
    QPrintPreviewWidget& preview_;
    QPointer<QWidget> viewport_;
};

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
    : path_(path), imageFolder_(imageFolder) {}

PdfPageSink::~PdfPageSink() {
    if (painter_.isActive()) painter_.end();
    writer_.reset();
    file_.close();
    // fresh_ removes the file unless it took its name.
}

std::string PdfPageSink::failed(int err) const {
    return "Impossibile scrivere il file PDF " + text(path_) +
           (err != 0 ? ": " + fileErrorText(err) : std::string()) + ".";
}

bool PdfPageSink::open(std::string& error) {
    if (path_.trimmed().isEmpty()) {
        error = "Manca il nome del file PDF.";
        return false;
    }
    if (const int rc = fresh_.create(path_.toStdString()); rc != 0) {
        error = failed(rc);
        return false;
    }
    if (!file_.open(fresh_.fd(), QIODevice::WriteOnly, QFileDevice::DontCloseHandle)) {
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
    const bool written = painted && file_.flush() && file_.error() == QFileDevice::NoError;
    file_.close();
    const int rc = written ? fresh_.commit(true) : 0;
    if (!written || (rc != 0 && !fresh_.committed())) {
        error = failed(rc);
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
    // As large as the desktop allows, the page as wide as the window: a report
    // is read line by line, not looked at whole.
    dialog.setWindowState(dialog.windowState() | Qt::WindowMaximized);
    auto* preview = dialog.findChild<QPrintPreviewWidget*>();
    if (!preview) return;
    if (auto* fit = dialog.findChild<QAction*>("fitWidthAction"))
        fit->trigger();  // the dialog's own button, so its toolbar shows it
    else
        preview->fitToWidth();
    new PreviewReader(dialog, *preview);
}

}  // namespace corvenzia
