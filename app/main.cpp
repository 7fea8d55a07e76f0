// The program: real windows on the Qt screen, then the whole program run of
// core/startup.h over the command line.
//
//   corvenzia [--demo FOLDER] [PARAMETERS...]
//
// --demo FOLDER runs in FOLDER, making it a demo working folder first when it
// does not exist. Every other argument is handed on as a plain text: the
// first seven become the main window's entry arguments, and "/UPD" anywhere
// asks for the table-structure update.
#include <QApplication>
#include <QColor>
#include <QFont>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QString>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "app/menu_entries.h"
#include "core/startup.h"
#include "platform/data/demo.h"
#include "platform/data/record_scope.h"
#include "platform/forms/wiring.h"
#include "platform/outside/launcher.h"
#include "platform/qt/qt_screen.h"
#include "platform/runtime/errors.h"
#include "platform/runtime/exit.h"

namespace fs = std::filesystem;
using namespace corvenzia;

namespace {

// The main window shows two bitmaps of the working folder. A demo folder gets
// its own: the application's name on a banner and a narrower strip.
void paintDemoLogo(const fs::path& file, int width, int height, const QString& text, int points) {
    QImage image(width, height, QImage::Format_RGB32);
    QPainter p(&image);
    QLinearGradient g(0, 0, width, height);
    g.setColorAt(0, QColor(0, 96, 48));
    g.setColorAt(1, QColor(0, 150, 90));
    p.fillRect(image.rect(), g);
    p.setPen(QColor(255, 255, 160));
    QFont f("DejaVu Sans", points, QFont::Bold);
    p.setFont(f);
    p.drawText(image.rect(), Qt::AlignCenter, text);
    p.end();
    image.save(QString::fromStdString(file.string()), "BMP");
}

void makeDemoLogos(const fs::path& folder) {
    std::error_code ec;
    if (!fs::exists(folder / "LOGO.BMP", ec))
        paintDemoLogo(folder / "LOGO.BMP", 700, 236, QString::fromUtf8("Contabilità Corvenzia"),
                      40);
    if (!fs::exists(folder / "LOGO2.BMP", ec))
        paintDemoLogo(folder / "LOGO2.BMP", 700, 114,
                      QString::fromUtf8("Budget e consuntivo per centro di costo"), 20);
}

// Makes the demo working folder when it does not exist, and moves into it.
bool enterDemoFolder(const fs::path& folder) {
    std::error_code ec;
    if (!fs::exists(folder, ec)) {
        installDataServices();  // the tables are made with their index files
        std::string error;
        if (!makeDemoFolder(folder, DemoOptions{}, error)) {
            std::cerr << "Impossibile preparare la cartella dimostrativa " << folder << ": "
                      << error << "\n";
            return false;
        }
        makeDemoLogos(folder);
    }
    fs::current_path(folder, ec);
    if (ec) {
        std::cerr << "Impossibile usare la cartella " << folder << ": " << ec.message() << "\n";
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    ignoreFileSizeSignal();           // before anything is written, the demo folder included
    QApplication app(argc, argv);     // takes Qt's own options out of argv
    installItalianTranslations(app);  // Qt's own dialogs speak Italian where it is installed

    std::vector<std::string> args;
    std::optional<fs::path> demo;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--demo") {
            if (i + 1 >= argc) {
                std::cerr << "--demo: manca la cartella di lavoro\n";
                return 2;
            }
            demo = fs::path(argv[++i]);
            continue;
        }
        args.push_back(a);
    }
    if (demo && !enterDemoFolder(*demo)) return 1;

    std::error_code ec;
    QtScreen qtScreen(QString::fromStdString(fs::current_path(ec).string()));
    setScreen(&qtScreen);
    installVolatileRefresh(qtScreen);
    setStartupHooks({
        [&qtScreen] {
            qtScreen.showApplicationWindow(QString::fromUtf8("Contabilità Corvenzia"));
            return true;
        },
        [&qtScreen] { qtScreen.setWaitTick({}); },
    });
    int code = 0;
    try {
        code = runApplication(args, mainMenuEntries());
    } catch (const std::exception& e) {
        // Nothing inside caught it: the error routine shows it, writes it to
        // the error log and ends the program after the exit procedures.
        ErrorInfo info;
        info.description = std::string("Errore non gestito: ") + e.what();
        info.subsystem = "RUNTIME";
        info.canRetry = false;
        info.canIgnore = false;
        setProgramEnd([](int c) { throw ProgramEnd{c}; });
        try {
            raiseError(info);
        } catch (const ProgramEnd& end) {
            code = end.code;
        }
    }
    setScreen(nullptr);
    return code;
}
