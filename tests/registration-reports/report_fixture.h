// The registration reports' tests: a working folder with a dozen
// registration rows over three accounts, two types, two cost centres, one job
// order and two services (three rows without a cost centre among them), the
// chart of accounts and the code tables that describe them, and a print port
// that prints on paper of a chosen length and keeps the pages as text.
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
#include "platform/print/print.h"
#include "platform/runtime/functions.h"
#include "platform/runtime/picture.h"
#include "platform/scripted/scripted_screen.h"
#include "registration-reports/registration_reports.h"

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

struct Row {
    const char* numero;
    const char* data;  // yyyymmdd
    const char* conto;
    const char* tipo;
    const char* cencos;
    const char* comm;
    const char* serv;
    const char* importo;
    const char* descr;
};

// The shared fixture. Rows 7 and 8 have no cost centre; row 9 is negative.
inline const std::vector<Row>& fixtureRows() {
    static const std::vector<Row> rows = {
        {"00001", "20260105", "6000", "S", "C1", "J1", "SV1", "100.00", "Acquisto lamiera"},
        {"00001", "20260105", "6000", "S", "C2", "", "SV1", "50.00", "Acquisto viti"},
        {"00002", "20260110", "7000", "R", "C1", "J1", "SV2", "400.00", "Fattura 12"},
        {"00002", "20260110", "7000", "R", "C2", "", "SV2", "150.00", "Fattura 13"},
        {"00003", "20260115", "6100", "S", "C1", "J1", "SV1", "80.00", "Trasporto"},
        {"00003", "20260115", "6100", "S", "C1", "", "SV1", "20.00", "Imballo"},
        {"00004", "20260220", "6000", "S", "", "", "SV1", "30.00", "Cancelleria"},
        {"00004", "20260220", "7000", "R", "", "J1", "SV2", "60.00", "Rimborso spese"},
        {"00005", "20260225", "6000", "S", "C1", "J1", "SV2", "-10.00", "Reso lamiera"},
        {"00005", "20260225", "7000", "R", "C1", "", "SV2", "200.00", "Fattura 14"},
        {"00006", "20260301", "6100", "S", "C2", "J1", "SV1", "45.50", "Consulenza tecnica"},
        {"00006", "20260301", "6000", "S", "C2", "", "SV1", "12.25", "Materiale vario"},
    };
    return rows;
}

class RegistrationReportTest : public ::testing::Test {
  protected:
    void SetUp() override {
        setScreen(&screen);
        setPrintDialogPort(&port);
        installDataServices();
        setPictureFormatter([](const Value& v, const std::string& picture) {
            return picture.empty() ? plainPictureFormat(v, picture) : TRANSFORM(v, picture);
        });
        ctx().Act.clear();
        putCodeEntry("TAB_CENC", "C1", {{"CEN_DESCR", Value("Produzione")}});
        putCodeEntry("TAB_CENC", "C2", {{"CEN_DESCR", Value("Vendita")}});
        putCodeEntry("TAB_COMM", "J1", {{"COM_DESCR", Value("Commessa Alfa")}});
        putCodeEntry("TAB_SERV", "SV1", {{"SERV_DES", Value("Manutenzione impianti")}});
        putCodeEntry("TAB_SERV", "SV2", {{"SERV_DES", Value("Consulenza")}});
        account("6000", "Materie prime");
        account("6100", "Servizi esterni");
        account("7000", "Vendite");
        for (const Row& r : fixtureRows()) put(r);
    }
    void TearDown() override {
        DBCLOSEALL();
        setPrintDialogPort(nullptr);
        setPictureFormatter({});
        setScreen(nullptr);
    }

    void account(const char* conto, const char* descr) {
        OpenTableList list;
        ASSERT_TRUE(DFUSE("PIANO", Value(1), list));
        WITH_AREA("PIANO", [&] {
            ASSERT_TRUE(DFNET("app"));
            FIELDPUT("CONTO", Value(conto));
            FIELDPUT("PIA_DESCR", Value(descr));
            DBCOMMIT();
            DFNET("unl");
        });
        DFCLOSE(list);
    }

    void put(const Row& r) {
        OpenTableList list;
        ASSERT_TRUE(DFUSE("DETTAGLI", Value(1), list));
        WITH_AREA("DETTAGLI", [&] {
            ASSERT_TRUE(DFNET("app"));
            FIELDPUT("REG_ANNO", Value("2026"));
            FIELDPUT("REG_NUMERO", Value(r.numero));
            FIELDPUT("DET_RIGA", Value(PADL(std::to_string(++riga_), 3, '0')));
            FIELDPUT("REG_DATA", Value(*Date::fromDtos(r.data)));
            FIELDPUT("DET_MESE", Value(std::string(r.data).substr(4, 2)));
            FIELDPUT("DET_ANNO", Value("2026"));
            FIELDPUT("DET_CONTO", Value(r.conto));
            FIELDPUT("DET_TIPO", Value(r.tipo));
            FIELDPUT("DET_CENCOS", Value(r.cencos));
            FIELDPUT("DET_COMM", Value(r.comm));
            FIELDPUT("DET_SERV", Value(r.serv));
            FIELDPUT("DET_IMPORT", Value(*Decimal::parse(r.importo)));
            FIELDPUT("DET_DESCR", Value(r.descr));
            DBCOMMIT();
            DFNET("unl");
        });
        DFCLOSE(list);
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

  private:
    int riga_ = 0;
};

}  // namespace corvenzia::testing
