// The registration reports' tests: a working folder with the registration
// sample (registration_sample.h), and a print port that prints on paper of a
// chosen length and keeps the pages as text.
#pragma once

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "data/data_folder.h"
#include "platform/data/code_tables.h"
#include "platform/data/db.h"
#include "platform/data/record_scope.h"
#include "platform/forms/context.h"
#include "platform/forms/wiring.h"
#include "platform/print/print.h"
#include "platform/runtime/functions.h"
#include "platform/runtime/picture.h"
#include "platform/scripted/scripted_screen.h"
#include "registration-reports/registration_reports.h"
#include "registration-reports/registration_sample.h"

namespace corvenzia::testing {

// Prints on paper `rows` lines long; otherwise the text port.
class PaperPort : public TextPrintPort {
  public:
    int rows = 66;
    bool choose(PrintConfig& job, const PrintDialogRequest& request) override {
        job.pageLength = rows;
        return TextPrintPort::choose(job, request);
    }
};

class RegistrationReportTest : public ::testing::Test {
  protected:
    void SetUp() override {
        setScreen(&screen);
        setPrintDialogPort(&port);
        installDataServices();
        setPictureFormatter(runtimePictureFormat);
        ctx().Act.clear();
        writeRegistrationSample(folder.ws());
    }
    void TearDown() override {
        DBCLOSEALL();
        setPrintDialogPort(nullptr);
        setPictureFormatter({});
        setScreen(nullptr);
    }

    // Prints the report once, without the selection window, over the whole
    // table; its pages come back as lines without their trailing blanks.
    using Driver = bool (*)(const ReportArgs&);
    std::vector<std::vector<std::string>> print(Driver driver) {
        ReportArgs args;
        args.lQry = false;
        EXPECT_TRUE(driver(args));
        if (port.models.empty()) return {};
        return pagesOf(port.models.back());
    }

    static std::vector<std::vector<std::string>> pagesOf(const PageModel& m) {
        std::vector<std::vector<std::string>> pages;
        for (const Page& p : m.pages) {
            std::vector<std::string> lines;
            for (std::string l : renderPageText(p, m.rowsPerPage, m.columns())) {
                while (!l.empty() && l.back() == ' ') l.pop_back();
                lines.push_back(l);
            }
            pages.push_back(lines);
        }
        return pages;
    }

    // The body of the pages (rows from `from` on, past the page header), each
    // line that is neither empty nor a rule with its runs of blanks squeezed to
    // one, pages joined.
    static std::vector<std::string> squeezed(const std::vector<std::vector<std::string>>& pages,
                                             int from) {
        std::vector<std::string> out;
        for (const auto& p : pages)
            for (size_t i = static_cast<size_t>(from); i < p.size(); ++i) {
                std::istringstream words(p[i]);
                std::string w, line;
                while (words >> w) line += (line.empty() ? "" : " ") + w;
                if (!line.empty() && line.rfind("─", 0) != 0) out.push_back(line);
            }
        return out;
    }

    // A line built from texts at their columns: the expected print.
    static std::string at(std::initializer_list<std::pair<int, std::string>> cells) {
        std::string line;
        for (const auto& [column, text] : cells) {
            if (line.size() < static_cast<size_t>(column)) line.resize(column, ' ');
            line = line.substr(0, column) + text;
        }
        return line;
    }
    // An amount as the picture "@) 999,999,999.99" prints it.
    static std::string amt(const std::string& v) {
        if (v[0] == '-') return PADL("(" + v.substr(1), 14) + ")";
        return PADL(v, 14);
    }

    ScriptedScreen screen;
    PaperPort port;

    DataFolder folder;
};

}  // namespace corvenzia::testing
