/*
 * Lets the user choose where a print run goes and then sends its pages there: a PDF file, a
 * printer or a preview. choose() runs the dialog and, once it is accepted, writes destination,
 * path and printer name into the job; openStream() and deliver() read only the job, not the
 * dialog. openStream() takes pages one by one and serves PDF files alone, while deliver() needs
 * the complete page model. One QPrinter, created on first use, carries the settings made in the
 * dialog over to the printing, and the last destination and PDF folder become the next proposal.
 */
#include "platform/qt/qt_print_port.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QPushButton>
#include <QRadioButton>

#include "platform/qt/qt_print_output.h"
#include "platform/qt/qt_print_queue.h"

namespace corvenzia {

namespace {

// A file name made of the job's name, safe on every file system.
QString pdfFileName(const std::string& jobName) {
    // Works character by character: "Saldi 3/24" gives "Saldi_3_24.pdf". Dots are replaced too, so
    // the only suffix is the one added at the end. A blank job name gives "stampa.pdf".
    QString name;
    for (QChar c : QString::fromStdString(jobName).trimmed())
        name += c.isLetterOrNumber() || c == '-' || c == '_' ? c : QChar('_');
    return (name.isEmpty() ? QString("stampa") : name) + ".pdf";
}

// A file sink that says so once its file is complete.
class NoticingSink final : public PageSink {
  public:
    // Takes ownership of `inner`, which must not be null. `done` must be callable, since finish()
    // calls it without a test; openStream() wraps a sink only when there is a listener.
    NoticingSink(std::unique_ptr<PageSink> inner, std::function<void()> done)
        : inner_(std::move(inner)), done_(std::move(done)) {}
    bool page(const PageModel& frame, const Page& page, std::string& error) override {
        return inner_->page(frame, page, error);
    }
    // The notice comes after the inner sink has finished, when a PDF already has its final name
    // and can be opened. A failed finish gives no notice, just the error.
    bool finish(const PageModel& frame, std::string& error) override {
        if (!inner_->finish(frame, error)) return false;
        done_();
        return true;
    }

  private:
    std::unique_ptr<PageSink> inner_;
    std::function<void()> done_;
};

}  // namespace

// ---------------------------------------------------------------------------
// Dialog
// ---------------------------------------------------------------------------

PrintChoiceDialog::PrintChoiceDialog(const QString& jobName, const QStringList& printers,
                                     QWidget* parent)
    : QDialog(parent) {
    setWindowTitle(jobName.trimmed().isEmpty() ? QString("Stampa")
                                               : "Stampa - " + jobName.trimmed());
    setModal(true);

    printerButton_ = new QRadioButton("&Stampante", this);
    pdfButton_ = new QRadioButton("File &PDF", this);
    previewButton_ = new QRadioButton("&Anteprima di stampa", this);
    // The group supplies one signal for all three buttons, which drives updateState().
    group_ = new QButtonGroup(this);
    group_->addButton(printerButton_);
    group_->addButton(pdfButton_);
    group_->addButton(previewButton_);

    printers_ = new QComboBox(this);
    printers_->addItems(printers);
    // With no printers the combo box holds a text that is not a printer's name. From here on the
    // disabled button is the sign of that state, read by setChoice() and printerName().
    if (printers.isEmpty()) {
        printers_->addItem("Nessuna stampante disponibile");
        printerButton_->setEnabled(false);
    }
    setup_ = new QPushButton("&Impostazioni...", this);
    pdfPath_ = new QLineEdit(this);
    pdfPath_->setMinimumWidth(320);
    browse_ = new QPushButton("S&foglia...", this);
    message_ = new QLabel(this);
    message_->setStyleSheet("color: #b00000;");

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText("OK");
    buttons->button(QDialogButtonBox::Cancel)->setText("Annulla");

    auto* layout = new QGridLayout(this);
    layout->addWidget(new QLabel("Destinazione della stampa:", this), 0, 0, 1, 3);
    layout->addWidget(printerButton_, 1, 0);
    layout->addWidget(printers_, 1, 1);
    layout->addWidget(setup_, 1, 2);
    layout->addWidget(pdfButton_, 2, 0);
    layout->addWidget(pdfPath_, 2, 1);
    layout->addWidget(browse_, 2, 2);
    layout->addWidget(previewButton_, 3, 0, 1, 3);
    layout->addWidget(message_, 4, 0, 1, 3);
    layout->addWidget(buttons, 5, 0, 1, 3);

    connect(buttons, &QDialogButtonBox::accepted, this, &PrintChoiceDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &PrintChoiceDialog::reject);
    connect(browse_, &QPushButton::clicked, this, &PrintChoiceDialog::browse);
    // The dialog owns no QPrinter, so it passes the request on with the selected name; choose()
    // connects it to setupPrinter().
    connect(setup_, &QPushButton::clicked, this,
            [this] { emit printerSetupRequested(printerName()); });
    // One change of destination toggles two buttons, the old one off and the new one on, so
    // updateState() runs twice. It reads the buttons' state rather than the signal's arguments,
    // which makes the repeat harmless.
    connect(group_, &QButtonGroup::buttonToggled, this, &PrintChoiceDialog::updateState);
    // Picking a destination by its hot key or a click takes the cursor on to
    // what goes with it, so the file name typed next lands in its field.
    connect(pdfButton_, &QRadioButton::clicked, this, [this] {
        // Focus can land here because the toggle, which enables the field, is signalled before the
        // click. setChecked() emits no click, so choices made by code leave the cursor alone.
        pdfPath_->setFocus();
        pdfPath_->selectAll();
    });
    connect(printerButton_, &QRadioButton::clicked, this, [this] { printers_->setFocus(); });
    connect(pdfPath_, &QLineEdit::textEdited, message_, &QLabel::clear);

    // Has to come last: it reaches updateState(), which touches nearly every widget created above.
    setChoice(PrintDestination::Printer, QString(), QString());
}

// Sets all three values together. A printer that is empty or not in the list leaves the current
// selection, but the path is replaced even by an empty one, so callers pass the present path to
// keep it.
void PrintChoiceDialog::setChoice(PrintDestination destination, const QString& pdfPath,
                                  const QString& printer) {
    if (!printer.isEmpty()) {
        int index = printers_->findText(printer);
        if (index >= 0) printers_->setCurrentIndex(index);
    }
    pdfPath_->setText(pdfPath);
    // With no printers, a request for Printer selects the PDF file instead, so a disabled button
    // is not left checked.
    if (destination == PrintDestination::Printer && !printerButton_->isEnabled())
        destination = PrintDestination::PdfFile;
    switch (destination) {
        case PrintDestination::Printer:
            printerButton_->setChecked(true);
            break;
        case PrintDestination::Preview:
            previewButton_->setChecked(true);
            break;
        // PdfFile ends here, and so does TextFile, which has no button in this dialog.
        default:
            pdfButton_->setChecked(true);
            break;
    }
    // Needed even after setChecked(): a button that was already checked emits no toggle, and an
    // old message would stay.
    updateState();
}

PrintDestination PrintChoiceDialog::destination() const {
    if (printerButton_->isChecked()) return PrintDestination::Printer;
    if (previewButton_->isChecked()) return PrintDestination::Preview;
    return PrintDestination::PdfFile;
}

QString PrintChoiceDialog::pdfPath() const { return pdfPath_->text().trimmed(); }

// Empty when there are no printers, so the combo box's notice is not taken for a name.
QString PrintChoiceDialog::printerName() const {
    return printerButton_->isEnabled() ? printers_->currentText() : QString();
}

// Keeps the dialog open while a PDF has no name. Only emptiness is tested here; a path that cannot
// be written is reported when the sink opens it.
void PrintChoiceDialog::accept() {
    if (destination() == PrintDestination::PdfFile && pdfPath().isEmpty()) {
        message_->setText("Indicare il nome del file PDF.");
        pdfPath_->setFocus();
        return;
    }
    QDialog::accept();
}

void PrintChoiceDialog::browse() {
    QString path =
        QFileDialog::getSaveFileName(this, "Salva la stampa in PDF", pdfPath(), "File PDF (*.pdf)");
    // Cancelling the file dialog gives an empty path and leaves the earlier name in place.
    if (path.isEmpty()) return;
    // "saldi" becomes "saldi.pdf", while "saldi.txt" keeps its own suffix.
    if (QFileInfo(path).suffix().isEmpty()) path += ".pdf";
    pdfPath_->setText(path);
    pdfButton_->setChecked(true);
    // setText() does not emit textEdited, so the message has to be cleared by hand.
    message_->clear();
}

void PrintChoiceDialog::updateState() {
    const bool printer = printerButton_->isChecked();
    printers_->setEnabled(printer);
    setup_->setEnabled(printer);
    const bool pdf = pdfButton_->isChecked();
    pdfPath_->setEnabled(pdf);
    browse_->setEnabled(pdf);
    message_->clear();
}

// ---------------------------------------------------------------------------
// Port
// ---------------------------------------------------------------------------

QtPrintPort::QtPrintPort(QWidget* parent) : parent_(parent) {}
// Defined where QPrinter is a complete type, as deleting the one held in printer_ requires.
QtPrintPort::~QtPrintPort() = default;

// A4 is set only at creation, so paper and other settings chosen later last for the following
// jobs. Until the first call printer_ is null, which choose() tests to avoid creating a printer
// just to ask its name.
QPrinter& QtPrintPort::printer() {
    if (!printer_) {
        printer_ = std::make_unique<QPrinter>(QPrinter::HighResolution);
        printer_->setPageSize(QPageSize(QPageSize::A4));
    }
    return *printer_;
}

// Works on the port's own printer, so what is set here, page range included, is what deliver()
// prints with.
void QtPrintPort::setupPrinter(PrintChoiceDialog& dialog, const QString& name) {
    QPrinter& p = printer();
    if (!name.isEmpty() && p.printerName() != name) p.setPrinterName(name);
    QPrintDialog setup(&p, &dialog);
    setup.setWindowTitle("Impostazioni della stampante");
    // A PDF file is chosen in our own dialog, not as a printer.
    setup.setOptions(QAbstractPrintDialog::PrintPageRange |
                     QAbstractPrintDialog::PrintShowPageSize |
                     QAbstractPrintDialog::PrintCollateCopies);
    // The printer may have been changed in the setup dialog, so its name is read back and
    // selected; the typed PDF path is handed over again to survive setChoice(). After a cancel the
    // name set above stays on the printer, and deliver() compares it with the job's again.
    if (runModal(setup) == QDialog::Accepted)
        dialog.setChoice(PrintDestination::Printer, dialog.pdfPath(), p.printerName());
}

// Returns false on cancel, with the job and the remembered choices untouched. The printer proposed
// is the one requested if it is available, else the one last used, else the system's default: with
// default A, last used B and an unavailable C requested, B is proposed.
bool QtPrintPort::choose(PrintConfig& job, const PrintDialogRequest& request) {
    const QStringList printers = QPrinterInfo::availablePrinterNames();
    QString printerName = QPrinterInfo::defaultPrinterName();
    if (printer_ && !printer_->printerName().isEmpty()) printerName = printer_->printerName();
    if (request.printerId.isText()) {
        QString asked = QString::fromStdString(request.printerId.text()).trimmed();
        if (printers.contains(asked)) printerName = asked;
    }
    // A page range belongs to the job it was chosen for.
    if (printer_) printer_->setPrintRange(QPrinter::AllPages);

    // Only the folder of the last PDF is reused; the file name comes from the current job. After
    // "/dati/marzo/saldi.pdf", a job named "Clienti" is offered "/dati/marzo/Clienti.pdf".
    const QDir pdfFolder = !lastPdfPath_.isEmpty()    ? QFileInfo(lastPdfPath_).absoluteDir()
                           : workingFolder_.isEmpty() ? QDir::current()
                                                      : QDir(workingFolder_);
    const QString pdfPath = pdfFolder.absoluteFilePath(pdfFileName(job.jobName));

    PrintChoiceDialog dialog(QString::fromStdString(job.jobName), printers, parent());
    dialog.setChoice(lastDestination_, pdfPath, printerName);
    QObject::connect(&dialog, &PrintChoiceDialog::printerSetupRequested, &dialog,
                     [this, &dialog](const QString& name) { setupPrinter(dialog, name); });
    if (runModal(dialog) != QDialog::Accepted) return false;

    job.destination = dialog.destination();
    // Both are cleared first, so a job used before does not keep a path or printer that no longer
    // fits its destination.
    job.outputPath.clear();
    job.printerName.clear();
    if (job.destination == PrintDestination::PdfFile) {
        job.outputPath = dialog.pdfPath().toStdString();
        lastPdfPath_ = dialog.pdfPath();
    }
    if (job.destination == PrintDestination::Printer)
        job.printerName = dialog.printerName().toStdString();
    lastDestination_ = job.destination;
    return true;
}

// Null has two meanings: with `error` left as it was, the destination is not written page by page
// and belongs to deliver(); with a message in `error`, the PDF could not be opened.
std::unique_ptr<PageSink> QtPrintPort::openStream(const PrintConfig& job, std::string& error) {
    if (job.destination != PrintDestination::PdfFile) return nullptr;
    const QString path = QString::fromStdString(job.outputPath);
    auto sink = std::make_unique<PdfPageSink>(path, workingFolder_);
    if (!sink->open(error)) return nullptr;
    if (!pdfWritten_) return sink;
    // The sink calls back into this port, so the port must outlive it; the path is captured by
    // copy.
    return std::make_unique<NoticingSink>(std::move(sink), [this, path] { pdfWritten_(path); });
}

bool QtPrintPort::deliver(const PageModel& pages, const PrintConfig& job, std::string& error) {
    switch (job.destination) {
        case PrintDestination::PdfFile: {
            const QString path = QString::fromStdString(job.outputPath);
            if (!writePdf(pages, path, workingFolder_, error)) return false;
            if (pdfWritten_) pdfWritten_(path);
            return true;
        }
        case PrintDestination::Printer: {
            QPrinter& p = printer();
            const QString name = QString::fromStdString(job.printerName);
            if (!name.isEmpty() && p.printerName() != name) {
                p.setPrinterName(name);
                // Reading the name back shows whether Qt accepted the printer. A job without a
                // name skips this and uses the current one.
                if (p.printerName() != name) {
                    error = "La stampante " + job.printerName + " non è disponibile.";
                    return false;
                }
            }
            // Without a system printer Qt would quietly write a PDF file instead.
            if (p.outputFormat() != QPrinter::NativeFormat || p.printerName().isEmpty()) {
                error = "Nessuna stampante disponibile.";
                return false;
            }
            // A printer that would not take the job is said so before it is
            // sent; Qt sends it without saying whether the printer took it.
            error = printerRefusal(p.printerName());
            if (!error.empty()) return false;
            const int before = lastJobId(p.printerName());
            if (!printPages(pages, p, workingFolder_, error)) return false;
            // Asked straight after printing, before lastJobId() is called again, so that the
            // answer concerns the print just sent.
            const bool refused = lastRequestRefused();
            // Both signs are required. With 41 before, a later 42 means the job was queued
            // whatever `refused` says; still 41 counts as failure only together with a refusal.
            if (lastJobId(p.printerName()) <= before && refused) {
                error = "La stampante " + p.printerName().toStdString() +
                        " ha rifiutato la stampa: la stampa non è stata inviata.";
                return false;
            }
            return true;
        }
        case PrintDestination::Preview: {
            // A printer of its own: the preview's paper (A3 for the widest
            // reports) must not become the paper of the next printer job.
            QPrinter shown(QPrinter::HighResolution);
            // Declared after its printer, so it is destroyed first and its pointer stays valid.
            QPrintPreviewDialog preview(&shown, parent());
            preview.setWindowTitle("Anteprima di stampa");
            attachPreview(preview, shown, pages, workingFolder_);
            // Blocks until the preview closes, which keeps `pages` alive for its repaints. Closing
            // it in any way counts as delivered.
            runModal(preview);
            return true;
        }
        // Leaves the switch for the error below, which also answers a value outside the
        // enumeration.
        case PrintDestination::TextFile:
            break;
    }
    error = "Destinazione di stampa non disponibile.";
    return false;
}

}  // namespace corvenzia
