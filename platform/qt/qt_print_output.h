// The outputs of a print run on Qt: a PDF file, a printer job and the print
// preview. Each paints the pages through QtPagePainter on A4 (or the printer's
// paper), turned to landscape when the report is wide enough to print larger so.
#pragma once

#include <QFile>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QString>
#include <memory>
#include <string>

#include "platform/print/page_model.h"
#include "platform/runtime/safe_file.h"

class QPagedPaintDevice;
class QPrinter;
class QPrintPreviewDialog;

namespace corvenzia {

// Margins around the printed grid on every page.
inline const QMarginsF kPrintMarginsMm{10, 10, 10, 10};

// The paper of a PDF file or a preview: A4, or A3 for a report too wide to
// be read on A4 (above 300 columns).
QPageSize printPaper(const PageModel& model);

// The orientation in which the report's grid prints with the larger font on a
// page of that size and those margins.
QPageLayout::Orientation printOrientation(const PageModel& model,
                                          const QPageSize& size = QPageSize(QPageSize::A4),
                                          const QMarginsF& marginsMm = kPrintMarginsMm);

// Paints the pages `from` to `to` (1 for the first; 0 and 0 for all) onto a
// paged device whose painter is active, one page of the device per page.
// False when the device refuses a new page.
bool paintPages(const PageModel& model, QPainter& painter, QPagedPaintDevice& device,
                const QString& imageFolder, int from = 0, int to = 0);

// A PDF file written page by page as a print run completes its pages, under a
// fresh name beside it; the file is replaced only when the last page is in
// (finish), never written through a link under its name, and left as it was
// when the sink goes without finishing.
class PdfPageSink final : public PageSink {
  public:
    PdfPageSink(const QString& path, const QString& imageFolder);
    ~PdfPageSink() override;
    // False, with an Italian message, when the file cannot be written.
    bool open(std::string& error);
    bool page(const PageModel& frame, const Page& page, std::string& error) override;
    bool finish(const PageModel& frame, std::string& error) override;

  private:
    std::string failed(int err = 0) const;  // err: the system's reason, when known
    QString path_, imageFolder_;
    FreshFile fresh_;
    QFile file_;
    std::unique_ptr<QPdfWriter> writer_;
    QPainter painter_;
    bool committed_ = false;
};

// Writes the pages to a PDF file, replacing it only once the whole file is
// written. False, with an Italian message in `error`, when it cannot be written.
bool writePdf(const PageModel& model, const QString& path, const QString& imageFolder,
              std::string& error);

// Prints the pages on a printer already chosen and set up (QPrintDialog), within
// the page range chosen there. False, with an Italian message, when the printer
// cannot print.
bool printPages(const PageModel& model, QPrinter& printer, const QString& imageFolder,
                std::string& error);

// Makes the preview dialog paint the pages; the model must outlive the dialog.
// Sets the paper and the orientation of the dialog's printer. The dialog opens
// maximised with the page fitted to its width; PgDown and PgUp turn the page,
// Home and End go to the first and the last, Ctrl with plus or minus zooms.
void attachPreview(QPrintPreviewDialog& dialog, QPrinter& printer, const PageModel& model,
                   const QString& imageFolder);

}  // namespace corvenzia
