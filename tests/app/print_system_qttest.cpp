// A report on a real print system, through the Qt screen with key events: the
// journal of the demo folder sent to a printer of the print service arrives
// as a job whose pages read as those of the same report written to a PDF
// file; a printer that refuses new jobs, or is stopped, says so in Italian and
// keeps no job, and the report can still go elsewhere.
//
// The printer is a queue of the print service whose device is cups-pdf, which
// writes each job as a PDF file (in the folder its configuration names). The
// test is skipped, saying why, where no scheduler runs or no such queue exists
// (.ci/run starts one).
#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QRadioButton>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>
#include <deque>
#include <functional>
#include <memory>

#include "platform/data/cdx_store.h"
#include "platform/data/db.h"
#include "platform/data/demo.h"
#include "platform/data/workspace.h"
#include "platform/forms/context.h"
#include "platform/forms/event_loop.h"
#include "platform/forms/menu.h"
#include "platform/forms/wiring.h"
#include "platform/qt/qt_dialogs.h"
#include "platform/qt/qt_print_port.h"
#include "platform/qt/qt_print_queue.h"
#include "platform/qt/qt_screen.h"
#include "platform/runtime/picture.h"
#include "qt_driver.h"
#include "registration-reports/registration_reports.h"
#include "support/temp_folder.h"

using namespace corvenzia;
using corvenzia::qt_testing::Driver;

namespace {

QString run(const QString& program, const QStringList& arguments, int* exitCode = nullptr) {
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, arguments);
    if (!p.waitForFinished(60000)) {
        if (exitCode) *exitCode = -1;
        return {};
    }
    if (exitCode) *exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    return QString::fromLocal8Bit(p.readAll());
}

// A queue of the running scheduler that writes PDF files, and the folder it
// writes them to; empty, with the reason, when there is none.
struct PdfPrinter {
    QString name, folder, missing;
};

PdfPrinter findPdfPrinter() {
    PdfPrinter found;
    if (QStandardPaths::findExecutable("lpstat").isEmpty()) {
        found.missing = "lpstat non installato: nessun servizio di stampa";
        return found;
    }
    if (!run("lpstat", {"-r"}).contains("scheduler is running")) {
        found.missing = "il servizio di stampa non è in funzione (lpstat -r)";
        return found;
    }
    const QRegularExpression device("^device for ([^:]+): cups-pdf:/",
                                    QRegularExpression::MultilineOption);
    const QRegularExpressionMatch queue = device.match(run("lpstat", {"-v"}));
    if (!queue.hasMatch()) {
        found.missing = "nessuna stampante cups-pdf nel servizio di stampa (lpstat -v)";
        return found;
    }
    found.name = queue.captured(1);
    // Where cups-pdf writes a user's jobs: its configuration's Out, with the
    // user's name and home put in.
    QString out = "/var/spool/cups-pdf/${USER}";
    QFile config("/etc/cups/cups-pdf.conf");
    if (config.open(QIODevice::ReadOnly))
        for (const QString& line : QString::fromLocal8Bit(config.readAll()).split('\n'))
            if (line.startsWith("Out ")) out = line.mid(4).trimmed();
    const passwd* user = getpwuid(getuid());
    out.replace("${USER}", user ? user->pw_name : "");
    out.replace("${HOME}", user ? user->pw_dir : "");
    found.folder = out;
    return found;
}

// The file cups-pdf wrote for a job, once the job is done ("...-job_N.pdf").
QString jobFile(const PdfPrinter& printer, int job) {
    const QRegularExpression name(QString("job_%1\\.pdf$").arg(job));
    QString path;
    const bool written = QTest::qWaitFor(
        [&] {
            for (const QString& f : QDir(printer.folder).entryList(QDir::Files))
                if (name.match(f).hasMatch()) path = QDir(printer.folder).filePath(f);
            return !path.isEmpty() && run("lpstat", {"-W", "completed", "-o", printer.name})
                                          .contains(QString("%1-%2 ").arg(printer.name).arg(job));
        },
        60000);
    return written ? path : QString();
}

int pageCount(const QString& pdf) {
    const QRegularExpressionMatch m =
        QRegularExpression("^Pages:\\s+(\\d+)", QRegularExpression::MultilineOption)
            .match(run("pdfinfo", {pdf}));
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

// The lines of one page as a reader finds them, the words of each line one
// blank apart whatever the spacing the conversions leave. The rules drawn
// with the box-drawing character are left out: the print service's
// conversion keeps them as drawings, not as text.
QStringList pageWords(const QString& pdf, int page) {
    QString text = run("pdftotext", {"-layout", "-f", QString::number(page), "-l",
                                     QString::number(page), pdf, "-"});
    text.replace(QRegularExpression("[\\x{2500}-\\x{257F}\\p{Cc}]"), " ");
    QStringList lines;
    for (const QString& line : text.split('\n')) {
        const QString words = line.simplified();
        if (!words.isEmpty()) lines << words;
    }
    return lines;
}

// Where two pages' words first differ, for a failure a person can read.
std::string firstDifference(const QStringList& a, const QStringList& b) {
    qsizetype i = 0;
    while (i < a.size() && i < b.size() && a[i] == b[i]) ++i;
    if (i == a.size() && i == b.size()) return {};
    return "word " + std::to_string(i) + ": \"" + a.value(i).toStdString() + "\" / \"" +
           b.value(i).toStdString() + "\" (" + std::to_string(a.size()) + " / " +
           std::to_string(b.size()) + " words)";
}

// Answers the modal dialogs as a person does, in the order they come: each
// answer acts on the dialog of its kind that is on top.
class Answers {
  public:
    using Answer = std::function<bool(QWidget&)>;  // false: not this dialog
    Answers() {
        timer_.setInterval(5);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            QWidget* top = QApplication::activeModalWidget();
            if (busy_ || !top || queue_.empty() || top == last_) return;
            // Keys go to the active window, which the platform makes of a
            // dialog a moment after it shows.
            if (QApplication::activeWindow() != top) {
                if (++unanswered_ % 20 == 0) top->activateWindow();
                return;
            }
            busy_ = true;  // an answer may wait for the dialog, and this runs meanwhile
            const Answer answer = queue_.front();
            if (answer(*top)) {
                last_ = top;
                queue_.pop_front();
            }
            busy_ = false;
        });
        timer_.start();
    }
    void then(Answer a) { queue_.push_back(std::move(a)); }
    bool done() const { return queue_.empty(); }

  private:
    QTimer timer_;
    std::deque<Answer> queue_;
    QPointer<QWidget> last_;
    bool busy_ = false;
    int unanswered_ = 0;
};

void key(QWidget& dialog, Qt::Key k, Qt::KeyboardModifiers m = Qt::NoModifier) {
    QWidget* at = QApplication::focusWidget();
    QTest::keyClick(at && at->window() == &dialog ? at : &dialog, k, m);
}

// The print dialog: the destination by its hot key, then Enter.
Answers::Answer toPrinter(const QString& printer) {
    return [printer](QWidget& top) {
        auto* d = qobject_cast<PrintChoiceDialog*>(&top);
        if (!d) return false;
        key(*d, Qt::Key_S, Qt::AltModifier);
        if (!QTest::qWaitFor([d] { return d->printerButton()->isChecked(); }, 5000))
            ADD_FAILURE() << "Alt+S did not choose the printer";
        auto* list = d->findChild<QComboBox*>();
        if (list && list->currentText() != printer) list->setCurrentText(printer);
        key(*d, Qt::Key_Return);
        return true;
    };
}

Answers::Answer toPdf(const QString& path) {
    return [path](QWidget& top) {
        auto* d = qobject_cast<PrintChoiceDialog*>(&top);
        if (!d) return false;
        key(*d, Qt::Key_P, Qt::AltModifier);
        if (!QTest::qWaitFor([d] { return d->pdfButton()->isChecked(); }, 5000))
            ADD_FAILURE() << "Alt+P did not choose the PDF file";
        d->pdfPathEdit()->setFocus();
        key(*d, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(d->pdfPathEdit(), path);
        key(*d, Qt::Key_Return);
        return true;
    };
}

// A message box: its text kept, then Enter.
Answers::Answer readBox(QStringList& seen) {
    return [&seen](QWidget& top) {
        auto* box = qobject_cast<ChoiceDialog*>(&top);
        if (!box) return false;
        seen << box->findChild<QLabel*>("text")->text();
        key(*box, Qt::Key_Return);
        return true;
    };
}

struct PrintSystemOnQt : ::testing::Test {
    corvenzia::testing::TempFolder dir;
    std::unique_ptr<Workspace> ws;
    std::unique_ptr<QtScreen> qt;

    void SetUp() override {
        setIndexFiles(cdxIndexFiles());
        std::string error;
        ASSERT_TRUE(makeDemoFolder(dir.path(), DemoOptions{2026, 60, 7}, error)) << error;
        ws = std::make_unique<Workspace>(dir.path());
        setWorkspace(ws.get());
        installDataServices();
        setUserLevelSource([] { return 1; });
        clearQueuedActions();
        ctx().Act.clear();
        setPictureFormatter(runtimePictureFormat);
        qt = std::make_unique<QtScreen>(QString::fromStdString(dir.path().string()));
        setScreen(qt.get());
    }
    void TearDown() override {
        setScreen(nullptr);
        qt.reset();
        setPictureFormatter({});
        DBCLOSEALL();
        setUserLevelSource(nullptr);
        clearQueuedActions();
        ws.reset();
        setWorkspace(nullptr);
    }
};

// Runs the journal's selection window once per entry of `passes`: each is
// done before F10 confirms the window (the print dialog and the boxes that
// follow are answered by `answers`); then Esc leaves it.
void journal(QtScreen& screen, const std::vector<std::function<void()>>& passes) {
    Driver driver(screen);
    for (const auto& pass : passes)
        driver.act([pass](QtSystemWindow& w) {
            pass();
            Driver::press(w, Qt::Key_F10);
        });
    driver.act([](QtSystemWindow& w) { Driver::press(w, Qt::Key_Escape); });
    EXPECT_TRUE(DETPr1Exe());
    EXPECT_TRUE(driver.finished());
}

}  // namespace

TEST_F(PrintSystemOnQt, AJobOnThePrinterHasThePagesOfThePdfAndARefusalIsSaid) {
    const PdfPrinter printer = findPdfPrinter();
    if (!printer.missing.isEmpty()) GTEST_SKIP() << printer.missing.toStdString();
    for (const char* tool : {"pdftotext", "pdfinfo"})
        if (QStandardPaths::findExecutable(tool).isEmpty())
            GTEST_SKIP() << tool << " non installato";
    const QString pdf =
        QDir::cleanPath(QString::fromStdString((dir.path() / "prima.pdf").string()));

    // The same report to the printer, then to a PDF file.
    Answers answers;
    QStringList boxes;
    answers.then(toPrinter(printer.name));
    answers.then(toPdf(pdf));
    answers.then(readBox(boxes));  // where the PDF went
    const int before = lastJobId(printer.name);
    journal(*qt, {[] {}, [] {}});
    EXPECT_TRUE(answers.done());
    EXPECT_EQ(boxes, QStringList{"Stampa salvata nel file:\n" + pdf});
    const int job = lastJobId(printer.name);
    ASSERT_GT(job, before) << "no job reached " << printer.name.toStdString();

    const QString printed = jobFile(printer, job);
    ASSERT_FALSE(printed.isEmpty())
        << "job " << job << " wrote no file in " << printer.folder.toStdString();
    const int pages = pageCount(pdf);
    ASSERT_GE(pages, 2);
    EXPECT_EQ(pageCount(printed), pages);
    for (int page = 1; page <= pages; ++page) {
        const QStringList words = pageWords(pdf, page);
        EXPECT_TRUE(words.join(' ').contains("PRIMA-NOTA")) << page;
        EXPECT_EQ(firstDifference(pageWords(printed, page), words), "") << "page " << page;
    }

    // The printer refuses new jobs, then it is stopped: each time the report
    // says so and sends nothing; once the printer is back it prints again.
    struct Restore {
        QString name;
        ~Restore() {
            run("cupsaccept", {name});
            run("cupsenable", {name});
        }
    } restore{printer.name};
    int rejected = 0;
    run("cupsreject", {printer.name}, &rejected);
    if (rejected != 0) GTEST_SKIP() << "cupsreject non permesso a questo utente";
    boxes.clear();
    answers.then(toPrinter(printer.name));
    answers.then(readBox(boxes));
    answers.then(toPrinter(printer.name));
    answers.then(readBox(boxes));
    answers.then(toPrinter(printer.name));
    int queuedMeanwhile = -1;
    journal(*qt, {[] {},
                  [&] {
                      run("cupsaccept", {printer.name});
                      run("cupsdisable", {printer.name});
                  },
                  [&] {
                      queuedMeanwhile = lastJobId(printer.name);
                      run("cupsenable", {printer.name});
                  }});
    EXPECT_TRUE(answers.done());
    const QString name = printer.name;
    EXPECT_EQ(boxes, (QStringList{"Stampa non riuscita.\nLa stampante " + name +
                                      " non accetta stampe: la stampa non è stata inviata.",
                                  "Stampa non riuscita.\nLa stampante " + name +
                                      " è ferma: la stampa non è stata inviata."}));
    // No job was left waiting from the refusals; the printer back, the report
    // prints there again.
    EXPECT_EQ(queuedMeanwhile, job);
    const int last = lastJobId(printer.name);
    ASSERT_GT(last, job);
    const QString again = jobFile(printer, last);
    ASSERT_FALSE(again.isEmpty());
    EXPECT_EQ(pageCount(again), pages);
}
