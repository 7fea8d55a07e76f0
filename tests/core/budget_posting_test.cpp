// The posting rule on its own: what a DETTAGLI row posts, the line key it
// posts under and what its line holds after the move, with the overflow check
// at the width of the actual columns.
#include "core/budget_posting.h"

#include <functional>
#include <map>
#include <optional>

#include "core_fixture.h"
#include "platform/data/data_error.h"

namespace corvenzia::testing {
namespace {

// A DETTAGLI row as stored: its key fields, month and the amount's bytes.
struct StoredRow {
    std::string tipo, gruppo, cencos, anno, mese;
    std::string import;  // written as the file's bytes, damaged ones included
    bool deleted = false;
};

// What one line holds after the rows' postings: its actuals, or none when
// the move is refused because a column would not hold its result.
struct LineAfter {
    // Spelled as lineKey builds it, with padded parts; it is used to look up the row's move.
    std::string key;
    Actuals before;
    std::optional<Actuals> after;
};

// The rows come from a function so that they are built inside the running test and not while the
// cases are registered. When error is set, the test ends at that message and does not look at the
// lines.
struct Case {
    const char* name;
    std::function<std::vector<StoredRow>()> rows;
    std::vector<LineAfter> lines;
    const char* error = nullptr;  // the data error a row's reading gives instead
};

// GoogleTest finds this overload through the namespace of Case and prints the name in place of the
// object's bytes.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

// The month counts from 0, so only(2, "50", "120") is 50 in March with a total of 120. A negative
// month leaves all twelve at zero, and the total is set on its own.
Actuals only(int month, const char* amount, const char* total) {
    Actuals a;
    if (month >= 0) a.month[static_cast<size_t>(month)] = dec(amount);
    a.total = dec(total);
    return a;
}

// Type 1, grouping 5, cost centre 15 and year 4 characters wide, 25 in all.
const char* const kMar = "SG1   C1             2026";

std::vector<StoredRow> quotasOverTheYearEnd() {
    // 300.00 in three quotas from November 2025: the last one falls in
    // January 2026, a line of another year.
    SplitWork work;
    std::vector<StoredRow> rows;
    // Three quotas of 100.00: November and December 2025, then January 2026.
    for (const QuotaRow& q : splitIntoQuotas(dec("300.00"), 3, "001", Date(2025, 11, 10), work))
        rows.push_back({"S", "G1", "C1", q.anno, q.mese, q.amount.toString(2)});
    return rows;
}

class PostingRule : public CoreTest, public ::testing::WithParamInterface<Case> {};

TEST_P(PostingRule, RowsMoveTheirAmountsIntoTheirLines) {
    const Case& c = GetParam();
    openDettagli();
    std::vector<long> recs;
    for (const StoredRow& r : c.rows()) {
        // The row is first stored with a valid amount, and its bytes are then overwritten in the
        // file, so that a damaged amount such as 12x4.00 can get in.
        const long rec = putRow(registrationRow(r.tipo.c_str(), r.gruppo.c_str(), r.cencos.c_str(),
                                                r.anno.c_str(), r.mese.c_str(), "0.00"));
        storeBytes("DETTAGLI", rec, "DET_IMPORT", r.import);
        if (r.deleted)
            WITH_AREA("DETTAGLI", [&] {
                DBGOTO(rec);
                ASSERT_TRUE(DFNET("rec"));
                DBDELETE();
                DFNET("unl");
            });
        recs.push_back(rec);
    }
    // Every row read once, their moves added up line by line.
    std::map<std::string, Actuals> moves;
    std::string error;
    try {
        for (long rec : recs) {
            dettagli().goTo(static_cast<uint32_t>(rec));
            // A row that posts nothing, such as a deleted one, gives no posting and therefore
            // creates no entry in the map.
            if (std::optional<Posting> p = rowPosting(dettagli())) addTo(moves[p->key()], *p);
        }
    } catch (const DataError& e) {
        error = e.what();
    }
    if (c.error) {
        EXPECT_EQ(error, c.error);
        return;
    }
    ASSERT_EQ(error, "");
    openBudget();
    // The limits are taken from the BUDGET table itself, so the cases at the limit follow its real
    // column widths.
    const ActualColumns columns = actualColumns(workspace().table("BUDGET")->dbf());
    // Must come before the loop, where moves[l.key] would add an empty move for a key that is
    // missing.
    EXPECT_EQ(moves.size(), c.lines.size());
    for (const LineAfter& l : c.lines) {
        const std::optional<Actuals> got = applied(l.before, moves[l.key], columns);
        // An empty result means the move was refused. Both sides must agree on that before the
        // figures are compared.
        ASSERT_EQ(got.has_value(), l.after.has_value()) << l.key;
        if (got) {
            EXPECT_EQ(describe(*got), describe(*l.after)) << l.key;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PostingRule,
    ::testing::Values(
        Case{"MonthAndTotal",
             [] {
                 return std::vector<StoredRow>{{"S", "G1", "C1", "2026", "03", "100.00"}};
             },
             {{kMar, only(2, "50", "120"), only(2, "150", "220")}}},
        Case{"QuotasAcrossTheYearEnd",
             quotasOverTheYearEnd,
             {{"SG1   C1             2025", Actuals{},
               [] {
                   // Months count from 0, so 10 and 11 are November and December. The third quota
                   // raises January 2026 from 5 to 105.
                   Actuals a;
                   a.month[10] = dec("100");
                   a.month[11] = dec("100");
                   a.total = dec("200");
                   return a;
               }()},
              {"SG1   C1             2026", only(0, "5", "5"), only(0, "105", "105")}}},
        Case{"MonthOutsideTheYearOnlyInTheTotal",
             [] {
                 // Month 13 has no column of its own, so the 7.00 reaches the total alone.
                 return std::vector<StoredRow>{{"R", "G1", "C1", "2026", "13", "7.00"}};
             },
             {{"RG1   C1             2026", Actuals{}, only(-1, "0", "7")}}},
        Case{"NegativeRowTakesOut",
             [] {
                 // 50 - 60 = -10 for March and 120 - 60 = 60 for the total; a column may go below
                 // zero.
                 return std::vector<StoredRow>{{"S", "G1", "C1", "2026", "03", "-60.00"}};
             },
             {{kMar, only(2, "50", "120"), only(2, "-10", "60")}}},
        Case{"DeletedRowPostsNothing",
             [] {
                 // Only April's 1.00 arrives; the deleted row's 100.00 must not appear in March or
                 // in the total.
                 return std::vector<StoredRow>{{"S", "G1", "C1", "2026", "03", "100.00", true},
                                               {"S", "G1", "C1", "2026", "04", "1.00"}};
             },
             {{kMar, Actuals{}, only(3, "1", "1")}}},
        Case{"RowWithoutCostCentreHasItsOwnKey",
             [] {
                 // The 18 blanks are the 3 that pad G1 and the 15 of the empty cost centre.
                 return std::vector<StoredRow>{{"S", "G1", "", "2026", "03", "100.00"}};
             },
             {{"SG1" + std::string(18, ' ') + "2026", Actuals{}, only(2, "100", "100")}}},
        Case{"TotalAtTheFieldsLimitFits",
             [] {
                 return std::vector<StoredRow>{{"S", "G1", "C1", "2026", "03", "0.99"}};
             },
             {{kMar, only(2, "0", "999999999999.00"), only(2, "0.99", "999999999999.99")}}},
        Case{"OneCentOverTheLimitIsRefused",
             [] {
                 // 999999999999.00 + 1.00 needs a thirteenth digit before the point, one cent
                 // beyond the largest total that fits.
                 return std::vector<StoredRow>{{"S", "G1", "C1", "2026", "03", "1.00"}};
             },
             {{kMar, only(2, "0", "999999999999.00"), std::nullopt}}},
        Case{"MonthOverTheLimitIsRefused",
             [] {
                 // March would become -100000000000.00, too wide with its minus sign. The total,
                 // -0.01, would fit, so one column is enough to refuse the whole move.
                 return std::vector<StoredRow>{{"S", "G1", "C1", "2026", "03", "-0.01"}};
             },
             {{kMar, only(2, "-99999999999.99", "0"), std::nullopt}}},
        Case{"DamagedAmountIsADataError",
             [] {
                 // The message quotes the stored bytes and the record number, which is 1 because
                 // this is the only row.
                 return std::vector<StoredRow>{{"S", "G1", "C1", "2026", "03", "12x4.00"}};
             },
             {},
             "Tabella DETTAGLI: il record 1 ha un valore non numerico nel campo DET_IMPORT: "
             "\"12x4.00\""}),
    [](const ::testing::TestParamInfo<Case>& i) { return std::string(i.param.name); });

// Padded and unpadded parts must give the same key, or one line would be posted under two. Even
// empty parts keep the full key length, while the name meant for reading drops the blanks.
TEST(LineKey, PartsArePaddedToTheirWidthsAndNamedTrimmed) {
    EXPECT_EQ(lineKey("S", "G1", "C1", "2026"), kMar);
    EXPECT_EQ(lineKey("S", "G1   ", "C1             ", "2026"), kMar);
    EXPECT_EQ(lineKey("", "", "", "").size(), kLineKeyLength);
    EXPECT_EQ(budgetLineName("S", "G1   ", "C1             ", "2026"), "S/G1/C1/2026");
    Posting p{"S", "G1", "C1", "2026", "03", dec("1")};
    EXPECT_EQ(p.reversed().amount, dec("-1"));
    EXPECT_EQ(p.month(), 2);
}

}  // namespace
}  // namespace corvenzia::testing
