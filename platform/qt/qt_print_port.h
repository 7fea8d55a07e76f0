// The print dialog and the outputs of the Qt screen: DFPRNMENU shows a small
// dialog that chooses the destination (printer, PDF file or preview), and
// DFPRNSTART's pages go there once printed.
#pragma once

#include <QDialog>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

#include "platform/print/print.h"

class QButtonGroup;
class QComboBox;
class QLabel;
class QLineEdit;
class QPrinter;
class QPushButton;
class QRadioButton;

namespace corvenzia {

// Destination printer, PDF file or preview. A printer can be chosen only when the
// system has one; a PDF destination needs a file name before OK is accepted.
class PrintChoiceDialog : public QDialog {
    Q_OBJECT

  public:
    explicit PrintChoiceDialog(const QString& jobName, const QStringList& printers,
                               QWidget* parent = nullptr);

    // Preselects a destination; a printer destination without printers falls
    // back to the PDF file.
    void setChoice(PrintDestination destination, const QString& pdfPath, const QString& printer);
    PrintDestination destination() const;
    QString pdfPath() const;
    QString printerName() const;

    // The widgets, for the screen's tests.
    QRadioButton* printerButton() const { return printerButton_; }
    QRadioButton* pdfButton() const { return pdfButton_; }
    QRadioButton* previewButton() const { return previewButton_; }
    QLineEdit* pdfPathEdit() const { return pdfPath_; }
    QLabel* messageLabel() const { return message_; }

  signals:
    // The user asked for the printer's own settings (paper, copies, pages).
    void printerSetupRequested(const QString& printer);

  public slots:
    void accept() override;

  private slots:
    void browse();
    void updateState();

  private:
    QRadioButton* printerButton_;
    QRadioButton* pdfButton_;
    QRadioButton* previewButton_;
    QButtonGroup* group_;
    QComboBox* printers_;
    QPushButton* setup_;
    QLineEdit* pdfPath_;
    QPushButton* browse_;
    QLabel* message_;
};

class QtPrintPort : public PrintDialogPort {
  public:
    // The dialogs open over `parent`.
    explicit QtPrintPort(QWidget* parent = nullptr);
    ~QtPrintPort() override;
    // Where the dialogs open, asked each time (the window that prints); none
    // set: the parent given at construction.
    void setParentSource(std::function<QWidget*()> source) { parentSource_ = std::move(source); }

    // Called once a PDF file is written whole, with its path, so the screen
    // can tell the person where the print went; none set: nothing is said.
    void setPdfWrittenNotice(std::function<void(const QString&)> notice) {
        pdfWritten_ = std::move(notice);
    }

    // How the dialogs are shown (the screen's, with its clock running); none
    // set: QDialog::exec.
    void setModalRunner(std::function<int(QDialog&)> run) { modal_ = std::move(run); }

    // The working folder (empty: the current folder): DFPRINTIMAGE's bitmaps
    // are read there, and a PDF file is first suggested there; later the
    // folder of the last PDF file chosen is suggested.
    void setWorkingFolder(const QString& folder) { workingFolder_ = folder; }

    bool choose(PrintConfig& job, const PrintDialogRequest& request) override;
    bool deliver(const PageModel& pages, const PrintConfig& job, std::string& error) override;
    // A PDF file is written page by page as the run completes them.
    std::unique_ptr<PageSink> openStream(const PrintConfig& job, std::string& error) override;

  private:
    QPrinter& printer();
    void setupPrinter(PrintChoiceDialog& dialog, const QString& name);

    QWidget* parent() const { return parentSource_ ? parentSource_() : parent_; }
    int runModal(QDialog& dialog) const { return modal_ ? modal_(dialog) : dialog.exec(); }

    QWidget* parent_;
    std::function<QWidget*()> parentSource_;
    std::function<int(QDialog&)> modal_;
    std::function<void(const QString&)> pdfWritten_;
    QString workingFolder_;
    std::unique_ptr<QPrinter> printer_;  // the settings chosen in the printer's own dialog
    // The last choice, offered again by the next dialog.
    PrintDestination lastDestination_ = PrintDestination::Printer;
    QString lastPdfPath_;
};

}  // namespace corvenzia
