// The nine registration reports on the shared fixture: every printed line
// against the figures worked out by hand from the twelve rows (costs 327.75,
// revenues 810.00, balance 482.25 in all), the carry-forward across page
// breaks, a second print in the same run, and the rows without a cost centre.
#include <algorithm>
#include <filesystem>
#include <tuple>

#include "registration-reports/report_family.h"
#include "registration-reports/report_fixture.h"

using namespace corvenzia;
using namespace corvenzia::testing;

namespace {

// Runs the registration reports on twelve fixed rows and compares the printed text with figures
// worked out by hand. A test passes a report function to print() and gets back pages of text rows,
// counted from 0. Most checks are made twice over: squeezed() drops the page header rows and the
// padding so that wording and sums can be compared as a list, then single rows are compared with
// at() to pin down their columns. The fixture's port holds the paper length and the printed
// models, so a test sets port.rows before it prints.
class RegistrationReports : public RegistrationReportTest {};

// The rows in index order 4 (type, account, cost centre, job order, date):
// 8, 10, 3, 4 (revenues), 7, 1, 9, 2, 12 (account 6000), 6, 5, 11 (6100).
// Paper of 24 rows holds six body lines under the 15-row page header.
TEST_F(RegistrationReports, JournalCarriesItsTotalsFromPageToPage) {
    port.rows = 24;
    const auto pages = print(DETPr1Exe);
    // Twelve rows at six a page fill two pages exactly, so the closing totals move to a third page
    // that has a carried sum but no body line.
    ASSERT_EQ(pages.size(), 3u);
    // The first page sums to 60 + 200 + 400 + 150 = 810.00 revenues and 30 + 100 = 130.00 costs.
    // The second adds -10 + 50 + 12.25 + 20 + 80 + 45.50 = 197.75 to the costs, which gives
    // 327.75. Each RIPORTO must repeat the TOTALE DA RIPORTARE of the page before it.
    const std::vector<std::string> expected = {
        "2026 00004 20-02-2026 Rimborso spese R 7000 J1 0.00 60.00",
        "2026 00005 25-02-2026 Fattura 14 R 7000 C1 0.00 200.00",
        "2026 00002 10-01-2026 Fattura 12 R 7000 C1 J1 0.00 400.00",
        "2026 00002 10-01-2026 Fattura 13 R 7000 C2 0.00 150.00",
        "2026 00004 20-02-2026 Cancelleria C 6000 30.00 0.00",
        "2026 00001 05-01-2026 Acquisto lamiera C 6000 C1 J1 100.00 0.00",
        "TOTALE DA RIPORTARE 130.00 810.00",
        "RIPORTO 130.00 810.00",
        "2026 00005 25-02-2026 Reso lamiera C 6000 C1 J1 (10.00) 0.00",
        "2026 00001 05-01-2026 Acquisto viti C 6000 C2 50.00 0.00",
        "2026 00006 01-03-2026 Materiale vario C 6000 C2 12.25 0.00",
        "2026 00003 15-01-2026 Imballo C 6100 C1 20.00 0.00",
        "2026 00003 15-01-2026 Trasporto C 6100 C1 J1 80.00 0.00",
        "2026 00006 01-03-2026 Consulenza tecnica C 6100 C2 J1 45.50 0.00",
        "TOTALE DA RIPORTARE 327.75 810.00",
        "RIPORTO 327.75 810.00",
        "TOTALI 327.75 810.00",
    };
    EXPECT_EQ(squeezed(pages, 14), expected);
    // Columns: the body, the carried sums, and the first page's empty row 14.
    EXPECT_EQ(pages[0][15], at({{0, "2026"},
                                {6, "00004"},
                                {13, "20-02-2026"},
                                {25, "Rimborso spese"},
                                {67, "R"},
                                {70, "7000"},
                                {99, "J1"},
                                {110, amt("0.00")},
                                {127, amt("60.00")}}));
    // A negative cost stays in the cost column and prints in parentheses; it does not move over to
    // revenues. Comparing from column 110 to the end of the row checks the gap between the two
    // amounts as well.
    EXPECT_EQ(pages[1][15].substr(110), amt("-10.00") + "  " + amt("0.00"));
    EXPECT_EQ(pages[0][22],
              at({{70, "TOTALE DA RIPORTARE"}, {110, amt("130.00")}, {127, amt("810.00")}}));
    EXPECT_EQ(pages[1][14], at({{70, "RIPORTO"}, {110, amt("130.00")}, {127, amt("810.00")}}));
    EXPECT_EQ(pages[0][14], "");
    EXPECT_EQ(pages[0][13], REPLICATE("─", 144));
    EXPECT_EQ(pages[2][16], at({{70, "TOTALI"}, {110, amt("327.75")}, {127, amt("810.00")}}));
    EXPECT_EQ(pages[2][22], "");  // the last page carries nothing forward

    // A second print in the same run prints its page footers again and its
    // sums start from zero.
    EXPECT_EQ(print(DETPr1Exe), pages);
}

// The balance is revenues less costs and is not reset when the account changes: 810.00 after the
// last row of 7000 goes on to 780.00 with the first cost of 6000. The return of -10.00 raises it
// from 680.00 to 690.00. It is carried over page breaks next to the two sums and ends at 810.00 -
// 327.75 = 482.25.
TEST_F(RegistrationReports, LedgerRunsOneBalanceThroughTheSelection) {
    port.rows = 24;
    const auto pages = print(DETPr1GExe);
    ASSERT_EQ(pages.size(), 3u);
    const std::vector<std::string> expected = {
        "2026 00004 20-02-2026 Rimborso spese 7000 0.00 60.00 60.00",
        "2026 00005 25-02-2026 Fattura 14 7000 0.00 200.00 260.00",
        "2026 00002 10-01-2026 Fattura 12 7000 0.00 400.00 660.00",
        "2026 00002 10-01-2026 Fattura 13 7000 0.00 150.00 810.00",
        "2026 00004 20-02-2026 Cancelleria 6000 30.00 0.00 780.00",
        "2026 00001 05-01-2026 Acquisto lamiera 6000 100.00 0.00 680.00",
        "TOTALE DA RIPORTARE 130.00 810.00 680.00",
        "RIPORTO 130.00 810.00 680.00",
        "2026 00005 25-02-2026 Reso lamiera 6000 (10.00) 0.00 690.00",
        "2026 00001 05-01-2026 Acquisto viti 6000 50.00 0.00 640.00",
        "2026 00006 01-03-2026 Materiale vario 6000 12.25 0.00 627.75",
        "2026 00003 15-01-2026 Imballo 6100 20.00 0.00 607.75",
        "2026 00003 15-01-2026 Trasporto 6100 80.00 0.00 527.75",
        "2026 00006 01-03-2026 Consulenza tecnica 6100 45.50 0.00 482.25",
        "TOTALE DA RIPORTARE 327.75 810.00 482.25",
        "RIPORTO 327.75 810.00 482.25",
        "TOTALI 327.75 810.00 482.25",
    };
    EXPECT_EQ(squeezed(pages, 14), expected);
    // Row 20 is the sixth and last body line of the page, rows 15 to 20, so its balance of 680.00
    // is also the one carried forward.
    EXPECT_EQ(pages[0][20], at({{0, "2026"},
                                {6, "00001"},
                                {13, "05-01-2026"},
                                {25, "Acquisto lamiera"},
                                {67, "6000"},
                                {78, amt("100.00")},
                                {95, amt("0.00")},
                                {112, amt("680.00")}}));
    EXPECT_EQ(
        pages[1][14],
        at({{59, "RIPORTO"}, {78, amt("130.00")}, {95, amt("810.00")}, {112, amt("680.00")}}));
    EXPECT_EQ(pages[2][16],
              at({{58, "TOTALI"}, {78, amt("327.75")}, {95, amt("810.00")}, {112, amt("482.25")}}));
    EXPECT_EQ(pages[0][11].substr(68, 5), "CONTO");
    EXPECT_EQ(print(DETPr1GExe), pages);
}

// Accounts are summed under their side, revenues first: 6000 gives 30 + 100 - 10 + 50 + 12.25 =
// 182.25 and 6100 gives 20 + 80 + 45.50 = 145.50. The profit of 482.25 is added to the costs of
// 327.75 so that both columns close at 810.00. Amounts have a decimal comma here, where the
// journal has a point.
TEST_F(RegistrationReports, TrialBalanceEndsInTheResultOfTheYear) {
    const auto pages = print(DETPr2Exe);
    ASSERT_EQ(pages.size(), 1u);
    const std::vector<std::string> expected = {
        "RICAVI",
        "7000 Vendite 810,00",
        "TOTALE RICAVI 810,00",
        "COSTI",
        "6000 Materie prime 182,25",
        "6100 Servizi esterni 145,50",
        "TOTALE COSTI 327,75",
        "CONTO ECONOMICO 327,75 810,00",
        "TOTALI DI SEZIONE 327,75 810,00",
        "UTILE DI ESERCIZIO 482,25",
        "TOTALE A PAREGGIO 810,00 810,00",
    };
    EXPECT_EQ(squeezed(pages, 13), expected);
    // The amount is right-aligned in 14 characters from column 70, the revenue side; the result
    // cases further down rely on the same width.
    EXPECT_EQ(pages[0][16], at({{0, "7000"}, {12, "Vendite"}, {70, PADL("810,00", 14)}}));
}

// Type "X" is a cost of its own type group; any other type counts nowhere and
// its group's amounts print blank; the journal prints "C" and zeros for it.
TEST_F(RegistrationReports, TrialBalanceAndJournalOnOtherTypes) {
    OpenTableList list;
    ASSERT_TRUE(folder.ws().use("DETTAGLI", Value(), list));
    Table& det = *folder.ws().table("DETTAGLI");
    // Both rows go to account 6100 and cost centre C1 and differ in type, amount and text, so a
    // difference between their printed lines comes from the type.
    for (const auto& [riga, tipo, importo] :
         {std::tuple{"013", "X", "5.00"}, std::tuple{"014", "Z", "7.00"}}) {
        ASSERT_TRUE(det.appendBlank());
        det.put("REG_ANNO", Value("2026"));
        det.put("REG_NUMERO", Value("00007"));
        det.put("DET_RIGA", Value(riga));
        det.put("REG_DATA", Value(*Date::fromDtos("20260310")));
        det.put("DET_CONTO", Value("6100"));
        det.put("DET_TIPO", Value(tipo));
        det.put("DET_CENCOS", Value("C1"));
        det.put("DET_IMPORT", Value(*Decimal::parse(importo)));
        det.put("DET_DESCR", Value(std::string("Tipo ") + tipo));
        det.commit();
        det.unlockRecords();
    }
    // The added rows are committed and the table is closed before printing, because the report
    // opens its tables itself.
    folder.ws().close(list);

    const auto lines = squeezed(print(DETPr2Exe), 13);
    // The X row raises the costs from 327.75 to 332.75 and lowers the profit to 810.00 - 332.75 =
    // 477.25. The Z row still gets a COSTI heading, an account line and a total line, but without
    // amounts, and its 7.00 is in none of the sums.
    const std::vector<std::string> tail = {
        "COSTI",
        "6100 Servizi esterni 5,00",
        "TOTALE COSTI 5,00",
        "COSTI",
        "6100 Servizi esterni",
        "TOTALE COSTI",
        "CONTO ECONOMICO 332,75 810,00",
        "TOTALI DI SEZIONE 332,75 810,00",
        "UTILE DI ESERCIZIO 477,25",
        "TOTALE A PAREGGIO 810,00 810,00",
    };
    // Keeps lines.end() - tail.size() from pointing before the first line, which would be
    // undefined behaviour.
    ASSERT_GE(lines.size(), tail.size());
    EXPECT_EQ(std::vector<std::string>(lines.end() - tail.size(), lines.end()), tail);

    const auto journal = squeezed(print(DETPr1Exe), 14);
    EXPECT_NE(std::find(journal.begin(), journal.end(),
                        "2026 00007 10-03-2026 Tipo X C 6100 C1 5.00 0.00"),
              journal.end());
    EXPECT_NE(std::find(journal.begin(), journal.end(),
                        "2026 00007 10-03-2026 Tipo Z C 6100 C1 0.00 0.00"),
              journal.end());
    // The journal total agrees with the trial balance: 5.00 of type X is in, 7.00 of type Z is
    // not.
    EXPECT_EQ(journal.back(), "TOTALI 332.75 810.00");
}

// The closing block on selections of the fixture's rows (by their row
// numbers 1..12): a loss, a profit, and equal totals (a profit of zero). The
// result stands on the side that balances the columns: a loss under
// revenues (column 70), a profit under costs (column 54).
TEST_F(RegistrationReports, TrialBalanceResultCases) {
    struct Case {
        std::vector<std::string> rows;
        std::vector<std::string> closing;
        int resultColumn;  // -1: both result amounts blank
    };
    // Rows 001 and 002 are costs of 100 and 50, row 003 is a revenue of 400 and row 004 a revenue
    // of 150. The first case is thus a loss of 150, the second a profit of 400, and the third
    // balances at 150 on both sides and is worded as a profit with no amount.
    const Case cases[] = {
        {{"001", "002"},
         {"TOTALI DI SEZIONE 150,00", "PERDITA DI ESERCIZIO 150,00",
          "TOTALE A PAREGGIO 150,00 150,00"},
         70},
        {{"003"},
         {"TOTALI DI SEZIONE 400,00", "UTILE DI ESERCIZIO 400,00",
          "TOTALE A PAREGGIO 400,00 400,00"},
         54},
        {{"001", "002", "004"},
         {"TOTALI DI SEZIONE 150,00 150,00", "UTILE DI ESERCIZIO",
          "TOTALE A PAREGGIO 150,00 150,00"},
         -1},
    };
    for (const Case& c : cases) {
        ReportArgs args;
        args.lQry = false;
        // The filter reads DET_RIGA from the current record of DETTAGLI, so it depends on the
        // report having that table open and placed on the row being tested. It holds c by
        // reference, which is fine as the report runs within this turn of the loop.
        args.bFilter = [&c] {
            const std::string riga = FIELD("DETTAGLI", "DET_RIGA").text();
            return std::find(c.rows.begin(), c.rows.end(), riga) != c.rows.end();
        };
        DETPr2Exe(args);
        // The report is called directly with its own arguments, so its pages are taken from the
        // model the port received last.
        const auto pages = pagesOf(port.models.back());
        const auto lines = squeezed(pages, 13);
        ASSERT_GE(lines.size(), 3u);
        EXPECT_EQ(std::vector<std::string>(lines.end() - 3, lines.end()), c.closing) << c.rows[0];
        for (const std::string& l : pages.back()) {
            if (l.rfind("PERDITA", 0) == 0 || l.rfind("UTILE", 0) == 0) {
                // Squeezed lines no longer tell which column an amount stood in, but the row
                // length does. An amount of 14 characters ends at 70 + 14 = 84 under revenues or
                // 54 + 14 = 68 under costs; with no amount the row ends after the 18 characters of
                // UTILE DI ESERCIZIO.
                EXPECT_EQ(l.size(), c.resultColumn < 0 ? 18u : c.resultColumn + 14u) << l;
            }
        }
    }
}

TEST_F(RegistrationReports, CostCentreBalanceWithoutHeadingForRowsWithoutCostCentre) {
    const auto pages = print(DETPr5Exe);
    const std::vector<std::string> expected = {
        // the rows without a cost centre: their job-order lines only
        "COMMESSA: ( ) 30.00 0.00 (30.00)",
        "COMMESSA: J1 (Commessa Alfa ) 0.00 60.00 60.00",
        "CDC: C1 (PRODUZIONE )",
        "COMMESSA: ( ) 20.00 200.00 180.00",
        "COMMESSA: J1 (Commessa Alfa ) 170.00 400.00 230.00",
        "TOTALE CENTRO DI COSTO: C1 ..................... 190.00 600.00 410.00",
        "CDC: C2 (VENDITA )",
        "COMMESSA: ( ) 62.25 150.00 87.75",
        "COMMESSA: J1 (Commessa Alfa ) 45.50 0.00 (45.50)",
        "TOTALE CENTRO DI COSTO: C2 ..................... 107.75 150.00 42.25",
        "TOTALE GENERALE ............................................. 327.75 810.00 482.25",
    };
    EXPECT_EQ(squeezed(pages, 14), expected);
    EXPECT_EQ(pages[0][13], "");  // the reserved fourteenth header row
    EXPECT_EQ(pages[0][14], at({{0, "COMMESSA:"},
                                {22, "("},
                                {58, ")"},
                                {61, amt("30.00")},
                                {78, amt("0.00")},
                                {95, amt("-30.00")}}));
}

// Amounts without a cost centre get no CDC line but are in the job-order total. For the blank job
// order the lines give 20 + 62.25 = 82.25 of costs, and row 7 adds 30.00 to make 112.25. For J1
// the lines give 400.00 of revenues, and row 8 adds 60.00 to make 460.00.
TEST_F(RegistrationReports, JobOrderBalanceShowsEveryJobOrderAndItsTotal) {
    const auto pages = print(DETPr3Exe);
    const std::vector<std::string> expected = {
        "COMMESSA: ( )",
        "CDC: C1 (Produzione ) 20.00 200.00 180.00",
        "CDC: C2 (Vendita ) 62.25 150.00 87.75",
        "TOTALE COMMESSA: .................................. 112.25 350.00 237.75",
        "COMMESSA: J1 (Commessa Alfa )",
        "CDC: C1 (Produzione ) 170.00 400.00 230.00",
        "CDC: C2 (Vendita ) 45.50 0.00 (45.50)",
        "TOTALE COMMESSA: J1 .................................. 215.50 460.00 244.50",
        "TOTALE GENERALE .............................................. 327.75 810.00 482.25",
    };
    EXPECT_EQ(squeezed(pages, 13), expected);
    // The first band starts right under the rule of row 12.
    EXPECT_EQ(pages[0][12], REPLICATE("─", 113));
    EXPECT_EQ(pages[0][14].substr(0, 9), "COMMESSA:");
}

// The CDC line closes its group here: it follows the job-order lines it sums. For account 6000 the
// 90.00 of C1 is 100 - 10, and the account total is 30 + 90 + 62.25 = 182.25. The 30.00 has no CDC
// line after it, since that row has no cost centre. Accounts of revenues come before those of
// costs, hence 7000 first.
TEST_F(RegistrationReports, AccountCentreJobBalanceShowsEveryAccount) {
    const std::vector<std::string> expected = {
        "CONTO: 7000 (Vendite )",
        "COMMESSA: J1 (Commessa Alfa ) 0.00 60.00 60.00",
        "COMMESSA: ( ) 0.00 200.00 200.00",
        "COMMESSA: J1 (Commessa Alfa ) 0.00 400.00 400.00",
        "CDC: C1 (Produzione ) 0.00 600.00 600.00",
        "COMMESSA: ( ) 0.00 150.00 150.00",
        "CDC: C2 (Vendita ) 0.00 150.00 150.00",
        "TOTALE CONTO: 7000 .................................... 0.00 810.00 810.00",
        "CONTO: 6000 (Materie prime )",
        "COMMESSA: ( ) 30.00 0.00 (30.00)",
        "COMMESSA: J1 (Commessa Alfa ) 90.00 0.00 (90.00)",
        "CDC: C1 (Produzione ) 90.00 0.00 (90.00)",
        "COMMESSA: ( ) 62.25 0.00 (62.25)",
        "CDC: C2 (Vendita ) 62.25 0.00 (62.25)",
        "TOTALE CONTO: 6000 .................................... 182.25 0.00 (182.25)",
        "CONTO: 6100 (Servizi esterni )",
        "COMMESSA: ( ) 20.00 0.00 (20.00)",
        "COMMESSA: J1 (Commessa Alfa ) 80.00 0.00 (80.00)",
        "CDC: C1 (Produzione ) 100.00 0.00 (100.00)",
        "COMMESSA: J1 (Commessa Alfa ) 45.50 0.00 (45.50)",
        "CDC: C2 (Vendita ) 45.50 0.00 (45.50)",
        "TOTALE CONTO: 6100 .................................... 145.50 0.00 (145.50)",
        "TOTALE GENERALE .............................................. 327.75 810.00 482.25",
    };
    EXPECT_EQ(squeezed(print(DETPr6Exe), 13), expected);
}

// Within a service the accounts run by number, so 6000 comes before 7000. Unlike the balances
// above, a blank cost centre has a total line of its own here, 30.00 under SV1 and 60.00 under
// SV2. Account 6000 is split between the services, 192.25 and -10.00, which together give the
// 182.25 of the other reports. The balances of the services, -337.75 and 820.00, add up to 482.25.
TEST_F(RegistrationReports, ServiceAccountCentreBalanceShowsEveryServiceAndAccount) {
    const auto pages = print(DETPr7Exe);
    const std::vector<std::string> expected = {
        "SERVIZIO: SV1 (Manutenzione impianti )",
        "TOTALE CDC: ................................. 30.00 0.00 (30.00)",
        "TOTALE CDC: C1 ................................. 100.00 0.00 (100.00)",
        "TOTALE CDC: C2 ................................. 62.25 0.00 (62.25)",
        "TOTALE CONTO: 6000 ................................. 192.25 0.00 (192.25)",
        "TOTALE CDC: C1 ................................. 100.00 0.00 (100.00)",
        "TOTALE CDC: C2 ................................. 45.50 0.00 (45.50)",
        "TOTALE CONTO: 6100 ................................. 145.50 0.00 (145.50)",
        "TOTALE SERVIZIO: SV1 ................................. 337.75 0.00 (337.75)",
        "SERVIZIO: SV2 (Consulenza )",
        "TOTALE CDC: C1 ................................. (10.00) 0.00 10.00",
        "TOTALE CONTO: 6000 ................................. (10.00) 0.00 10.00",
        "TOTALE CDC: ................................. 0.00 60.00 60.00",
        "TOTALE CDC: C1 ................................. 0.00 600.00 600.00",
        "TOTALE CDC: C2 ................................. 0.00 150.00 150.00",
        "TOTALE CONTO: 7000 ................................. 0.00 810.00 810.00",
        "TOTALE SERVIZIO: SV2 ................................. (10.00) 810.00 820.00",
        "TOTALE GENERALE .............................................. 327.75 810.00 482.25",
    };
    EXPECT_EQ(squeezed(pages, 13), expected);
    EXPECT_EQ(pages[0][14],
              at({{0, "SERVIZIO:"}, {15, "SV1"}, {21, "(Manutenzione impianti"}, {72, ")"}}));
}

// The listing by account, with each heading, row and total in print order. Rows 7 and 8 have no
// cost centre and no detail line, yet their job-order totals show 30.00 and 60.00 and the account
// totals include them: 7000 is 60 + 600 + 150 = 810.00. The order within an account is cost
// centre, then job order, blanks first.
const std::vector<std::string> kListing = {
    "CONTO: 7000 (VENDITE )",
    "COMMESSA: J1 (Commessa Alfa )",
    "TOTALE COMMESSA: J1 .................................. 0.00 60.00 60.00",
    "CDC: C1 (PRODUZIONE )",
    "COMMESSA: ( )",
    "2026 00005 25-02-2026 FATTURA 14 0.00 200.00 200.00",
    "TOTALE COMMESSA: .................................. 0.00 200.00 200.00",
    "COMMESSA: J1 (Commessa Alfa )",
    "2026 00002 10-01-2026 FATTURA 12 0.00 400.00 400.00",
    "TOTALE COMMESSA: J1 .................................. 0.00 400.00 400.00",
    "TOTALE CENTRO DI COSTO: C1 ...................... 0.00 600.00 600.00",
    "CDC: C2 (VENDITA )",
    "COMMESSA: ( )",
    "2026 00002 10-01-2026 FATTURA 13 0.00 150.00 150.00",
    "TOTALE COMMESSA: .................................. 0.00 150.00 150.00",
    "TOTALE CENTRO DI COSTO: C2 ...................... 0.00 150.00 150.00",
    "TOTALE CONTO: 7000 ..................................... 0.00 810.00 810.00",
    // the cost centre of row 7 prints no heading, no line and no total
    "CONTO: 6000 (MATERIE PRIME )",
    "COMMESSA: ( )",
    "TOTALE COMMESSA: .................................. 30.00 0.00 (30.00)",
    "CDC: C1 (PRODUZIONE )",
    "COMMESSA: J1 (Commessa Alfa )",
    "2026 00001 05-01-2026 ACQUISTO LAMIERA 100.00 0.00 (100.00)",
    "2026 00005 25-02-2026 RESO LAMIERA (10.00) 0.00 10.00",
    "TOTALE COMMESSA: J1 .................................. 90.00 0.00 (90.00)",
    "TOTALE CENTRO DI COSTO: C1 ...................... 90.00 0.00 (90.00)",
    "CDC: C2 (VENDITA )",
    "COMMESSA: ( )",
    "2026 00001 05-01-2026 ACQUISTO VITI 50.00 0.00 (50.00)",
    "2026 00006 01-03-2026 MATERIALE VARIO 12.25 0.00 (12.25)",
    "TOTALE COMMESSA: .................................. 62.25 0.00 (62.25)",
    "TOTALE CENTRO DI COSTO: C2 ...................... 62.25 0.00 (62.25)",
    "TOTALE CONTO: 6000 ..................................... 182.25 0.00 (182.25)",
    "CONTO: 6100 (SERVIZI ESTERNI )",
    "CDC: C1 (PRODUZIONE )",
    "COMMESSA: ( )",
    "2026 00003 15-01-2026 IMBALLO 20.00 0.00 (20.00)",
    "TOTALE COMMESSA: .................................. 20.00 0.00 (20.00)",
    "COMMESSA: J1 (Commessa Alfa )",
    "2026 00003 15-01-2026 TRASPORTO 80.00 0.00 (80.00)",
    "TOTALE COMMESSA: J1 .................................. 80.00 0.00 (80.00)",
    "TOTALE CENTRO DI COSTO: C1 ...................... 100.00 0.00 (100.00)",
    "CDC: C2 (VENDITA )",
    "COMMESSA: J1 (Commessa Alfa )",
    "2026 00006 01-03-2026 CONSULENZA TECNICA 45.50 0.00 (45.50)",
    "TOTALE COMMESSA: J1 .................................. 45.50 0.00 (45.50)",
    "TOTALE CENTRO DI COSTO: C2 ...................... 45.50 0.00 (45.50)",
    "TOTALE CONTO: 6100 ..................................... 145.50 0.00 (145.50)",
    "TOTALE GENERALE .............................................. 327.75 810.00 482.25",
};

TEST_F(RegistrationReports, ListingByAccountHeadsAndTotalsEveryAccount) {
    const auto pages = print(DETPr4Exe);
    EXPECT_EQ(squeezed(pages, 13), kListing);
    // Started again in the same run: the same band tree, the same print.
    EXPECT_EQ(print(DETPr4Exe), pages);
}

// Group footers print the balance alone in this listing, while the grand total keeps costs,
// revenues and balance. First the service totals are picked out of all pages, then the pages of
// SV2 are compared line by line.
TEST_F(RegistrationReports, ListingByServiceStartsEachServiceOnANewPage) {
    const auto pages = print(DETPr4BExe);
    std::vector<std::string> lines = squeezed(pages, 13);
    // A service made up of costs has its balance in parentheses: SV1 is -337.75, and with the
    // 820.00 of SV2 that gives the 482.25 of the last line.
    const std::vector<std::string> expectedTotals = {
        "TOTALE SERVIZIO: SV1 ..................................... (337.75)",
        "TOTALE SERVIZIO: SV2 ..................................... 820.00",
        "TOTALE GENERALE .............................................. 327.75 810.00 482.25",
    };
    std::vector<std::string> totals;
    for (const auto& l : lines)
        if (l.rfind("TOTALE SERVIZIO", 0) == 0 || l.rfind("TOTALE GENERALE", 0) == 0)
            totals.push_back(l);
    EXPECT_EQ(totals, expectedTotals);
    // Within a service the listing is the one by account, each group footer
    // with its balance alone: SV2 holds rows 3, 4, 8, 9 and 10.
    const std::vector<std::string> sv2 = {
        "SERVIZIO: SV2 (Consulenza )",
        "CONTO: 6000 (MATERIE PRIME )",
        "CDC: C1 (PRODUZIONE )",
        "COMMESSA: J1 (Commessa Alfa )",
        "2026 00005 25-02-2026 RESO LAMIERA (10.00) 0.00 10.00",
        "TOTALE COMMESSA: J1 .................................. 10.00",
        "TOTALE CENTRO DI COSTO: C1 ...................... 10.00",
        "TOTALE CONTO: 6000 ..................................... 10.00",
        "CONTO: 7000 (VENDITE )",
        "COMMESSA: J1 (Commessa Alfa )",
        "TOTALE COMMESSA: J1 .................................. 60.00",
        "CDC: C1 (PRODUZIONE )",
        "COMMESSA: ( )",
        "2026 00005 25-02-2026 FATTURA 14 0.00 200.00 200.00",
        "TOTALE COMMESSA: .................................. 200.00",
        "COMMESSA: J1 (Commessa Alfa )",
        "2026 00002 10-01-2026 FATTURA 12 0.00 400.00 400.00",
        "TOTALE COMMESSA: J1 .................................. 400.00",
        "TOTALE CENTRO DI COSTO: C1 ...................... 600.00",
        "CDC: C2 (VENDITA )",
        "COMMESSA: ( )",
        "2026 00002 10-01-2026 FATTURA 13 0.00 150.00 150.00",
        "TOTALE COMMESSA: .................................. 150.00",
        "TOTALE CENTRO DI COSTO: C2 ...................... 150.00",
        "TOTALE CONTO: 7000 ..................................... 810.00",
        "TOTALE SERVIZIO: SV2 ..................................... 820.00",
        "TOTALE GENERALE .............................................. 327.75 810.00 482.25",
    };
    // SV2 opens a page: its heading is the first band under the page header.
    size_t first = 0;
    while (first < pages.size() && pages[first][14].find("SV2") == std::string::npos) ++first;
    ASSERT_LT(first, pages.size());
    EXPECT_EQ(pages[first][14],
              at({{0, "SERVIZIO:"}, {10, "SV2"}, {21, "(Consulenza"}, {72, ")"}}));
    // SV2 is the last service, so the pages from its heading to the end hold its listing and the
    // grand total and nothing of SV1.
    EXPECT_EQ(squeezed({pages.begin() + first, pages.end()}, 13), sv2);
}

// Row 7 of the page header echoes the months of competence; a month outside 1
// to 12 has no name and keeps the year in its place. Row 8 names the side of
// the type range.
TEST(RegistrationReportHeader, EchoesMonthsAndTypeRange) {
    using namespace regrep;
    EXPECT_EQ(monthEcho("DA ", Value("01"), Value("2026")), "DA Gen.2026");
    EXPECT_EQ(monthEcho("A ", Value("12"), Value("2026")), "A Dic.2026");
    // Three blanks stand in for the month name, so the point and the year stay in the same columns
    // as with a valid month; text that is not a number is treated the same way.
    EXPECT_EQ(monthEcho("DA ", Value("13"), Value("2026")), "DA    .2026");
    EXPECT_EQ(monthEcho("DA ", Value("xx"), Value("2026")), "DA    .2026");
    // In the picture X passes a character through and ! turns it to upper case: the first three
    // positions take "DA ", the next three make MAR out of Mar.
    EXPECT_EQ(TRANSFORM(Value(monthEcho("DA ", Value("03"), Value("2026"))), "XXX!!!.!!!!"),
              "DA MAR.2026");
    struct Case {
        const char *from, *to, *word;
    };
    // A word is given when both ends lie on one side: R for revenues, S and X for costs. A range
    // from R to S spans both sides and gets none, and neither do blank or unknown types.
    for (const Case& c :
         {Case{"R", "R", "RICAVI"}, Case{"S", "X", "COSTI"}, Case{"X", "X", "COSTI"},
          Case{"R", "S", ""}, Case{"", "", ""}, Case{"C1", "C1", ""}})
        EXPECT_EQ(typeRangeWord(Value(c.from), Value(c.to)), c.word) << c.from << c.to;
}

TEST_F(RegistrationReports, AReportWhoseTablesDoNotOpenSaysSoAndPrintsNothing) {
    // Tables are closed first so that the file of PIANO is not in use when it is removed.
    DBCLOSEALL();
    std::filesystem::remove(folder.path() / "PIANO.DBF");
    const size_t before = port.models.size();
    // The return value is true even though nothing was printed, so the failure shows in the
    // message on the screen and in the unchanged number of models, not in the result.
    EXPECT_TRUE(DETPr2Exe({}));
    EXPECT_EQ(port.models.size(), before);
    EXPECT_EQ(port.dialogs, 0);
    EXPECT_FALSE(screen.messages().empty());
    // The tables it did open are closed again.
    EXPECT_EQ(workspace().area("DETTAGLI"), nullptr);
}

}  // namespace
