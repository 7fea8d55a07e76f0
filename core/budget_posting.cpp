/*
 * Turns a registration row into a change to a budget line's actuals and works out whether the line
 * can hold it, without writing to a table. rowPosting reads the row, addTo sums postings into a
 * move, and applied yields the line's new figures or none, measured against the shapes that
 * actualColumns took from BUDGET. A move receives only month and amount, not the line key, so the
 * caller must keep postings of different lines in separate moves.
 */
#include "core/budget_posting.h"

#include "platform/data/data_error.h"
#include "platform/data/table.h"
#include "platform/runtime/functions.h"

namespace corvenzia {

namespace {

// Pads but never cuts: "G1" at width 5 gains three blanks, while a longer part would push the
// following parts out of place.
void padded(std::string& key, std::string_view part, std::size_t width) {
    key += part;
    if (part.size() < width) key.append(width - part.size(), ' ');
}

}  // namespace

std::string lineKey(std::string_view tipo, std::string_view gruppo, std::string_view cencos,
                    std::string_view anno) {
    std::string key;
    key.reserve(kLineKeyLength);
    padded(key, tipo, kLineKeyParts[0].width);
    padded(key, gruppo, kLineKeyParts[1].width);
    padded(key, cencos, kLineKeyParts[2].width);
    padded(key, anno, kLineKeyParts[3].width);
    return key;
}

FieldSlices lineKeySlices(const DbfFile& file, KeySide side) {
    std::vector<std::string> names;
    for (const LineKeyPart& p : kLineKeyParts) {
        const char* name = side == KeySide::Line ? p.lineField : p.rowField;
        // The key is compared as text of fixed widths, as order 2 holds it.
        if (static_cast<std::size_t>(file.field(name).length) != p.width)
            throw DataError(file.name(), std::string("il campo ") + name +
                                             " non ha la larghezza della chiave della riga di "
                                             "budget");
        names.emplace_back(name);
    }
    return FieldSlices(file, names);
}

std::string budgetLineName(std::string_view tipo, std::string_view gruppo, std::string_view cencos,
                           std::string_view anno) {
    return TRIM(std::string(tipo)) + "/" + TRIM(std::string(gruppo)) + "/" +
           TRIM(std::string(cencos)) + "/" + TRIM(std::string(anno));
}

Posting Posting::reversed() const {
    Posting p = *this;
    p.amount = -amount;
    return p;
}

std::optional<Posting> rowPosting(const Table& dettagli) {
    // At end of file there is no row to read, so that too gives no posting.
    if (dettagli.eof() || dettagli.deleted()) return std::nullopt;
    Posting p;
    p.tipo = dettagli.get("DET_TIPO").text();
    p.gruppo = dettagli.get("DET_GRUPPO").text();
    p.cencos = dettagli.get("DET_CENCOS").text();
    p.anno = dettagli.get("DET_ANNO").text();
    p.mese = dettagli.get("DET_MESE").text();
    p.amount = dettagli.get("DET_IMPORT").number();
    return p;
}

// Measures the written text, sign and decimal point included: at length 8 with 2 decimals,
// 12345.67 fits and -12345.67 does not.
bool fits(const Decimal& value, ColumnShape column) {
    return value.toString(column.decimals).size() <= static_cast<std::size_t>(column.length);
}

ActualColumns actualColumns(const DbfFile& budget) {
    ActualColumns c;
    // Index 12, after the twelve months, is CON_TOT; applied and holds rely on that position.
    for (int m = 0; m <= 12; ++m) {
        const Field& f = budget.field(m < 12 ? actualColumn(m) : std::string("CON_TOT"));
        c.shape[static_cast<std::size_t>(m)] = {f.length, f.decimals};
    }
    return c;
}

void addTo(Actuals& move, const Posting& p) { move.add(p.mese, p.amount); }

Actuals movement(const Posting& p) {
    Actuals a;
    addTo(a, p);
    return a;
}

std::optional<Actuals> applied(const Actuals& line, const Actuals& move,
                               const ActualColumns& columns) {
    Actuals after = line;
    for (std::size_t m = 0; m < 12; ++m) {
        // A month the move leaves alone is not measured, so a figure already too wide there does
        // not block the move.
        if (move.month[m].isZero()) continue;
        after.month[m] = line.month[m] + move.month[m];
        if (!fits(after.month[m], columns.shape[m])) return std::nullopt;
    }
    after.total = line.total + move.total;
    // Checked even when the move's amounts cancel out in the total.
    if (!fits(after.total, columns.shape[12])) return std::nullopt;
    return after;
}

// Unlike applied, measures all twelve months, zero or not.
bool holds(const Actuals& line, const ActualColumns& columns) {
    for (std::size_t m = 0; m < 12; ++m)
        if (!fits(line.month[m], columns.shape[m])) return false;
    return fits(line.total, columns.shape[12]);
}

std::string lineOverflowText(const std::string& lineName) {
    return "il consuntivo della riga di budget " + lineName +
           " supererebbe il valore più alto che può contenere.//Controllare gli importi.";
}

}  // namespace corvenzia
