/*
 * Builds the one description of the tables that the rest of the program reads, and turns key
 * expressions into index keys. makeDictionary assembles fields and orders once, on the first call
 * of dataDictionary; findTable and TableDef::order then look things up in that shared list. A
 * KeyExpression has three views that must agree: text gives its written form, length its width in
 * bytes for a given table, and evaluate the key of a row. Length also checks the field types, so
 * it has to run on a table before evaluate does.
 */
#include "platform/data/dictionary.h"

#include "platform/data/tables.h"
#include "platform/runtime/ascii.h"
#include "platform/runtime/codepage.h"
#include "platform/runtime/functions.h"

namespace corvenzia {

std::string upperName(std::string_view name) { return upperAscii(name); }

namespace {

using P = KeyPart;

// The registration key closes every DETTAGLI expression but the first: it is
// unique, so every key of every order is distinct, rows with equal leading
// parts come out in one fixed order from run to run and workstation to
// workstation, and within a registration its rows come in row order.
const std::vector<KeyPart> kRegKey = {P::of("REG_ANNO"), P::of("REG_NUMERO"), P::of("DET_RIGA")};

// Takes lead by value and extends that copy, so the shared tail, such as kRegKey, stays as it is
// for the next order.
std::vector<KeyPart> with(std::vector<KeyPart> lead, const std::vector<KeyPart>& tail) {
    lead.insert(lead.end(), tail.begin(), tail.end());
    return lead;
}

// The number is the order's identity for TableDef::order, not its place in the list, so a number
// already in use should not be given to another order.
OrderDef order(int n, std::string tag, std::vector<KeyPart> parts, bool unique,
               std::string reason) {
    return OrderDef{n, std::move(tag), KeyExpression{std::move(parts)}, unique, std::move(reason)};
}

// A changed tag or key expression here no longer matches the indexes on disk, and the index check
// rebuilds them. A changed field list needs the structure update instead, which carries the rows
// over.
std::vector<TableDef> makeDictionary() {
    std::vector<TableDef> d;

    // The braces fill, in order, name, fields, orders, code-table flag, code field and title. The
    // orders are assigned afterwards.
    TableDef det{"DETTAGLI", dettagliFields(), {}, false, {}, {}};
    // Keys compare from the left, so the leading parts decide which rows lie together and what a
    // partial key can find. Moving a part keeps the key just as long but breaks the groups
    // described in the reasons below.
    det.orders = {
        order(1, "REGISTRAZ", kRegKey, true,
              "The registration key: the row numbering, the key check before an insert and the "
              "import find a row by it, so it is unique."),
        order(
            2, "CENCOMM",
            with({P::of("DET_CENCOS"), P::of("DET_COMM"), P::of("DET_CONTO"), P::dtos("REG_DATA")},
                 kRegKey),
            false,
            "Trial balance by cost centre and job order: groups cost centre, then job order; "
            "inside "
            "a job order the rows of one account together and in date order, so a listed group "
            "reads like a ledger."),
        order(
            3, "COMMCEN",
            with({P::of("DET_COMM"), P::of("DET_CENCOS"), P::of("DET_CONTO"), P::dtos("REG_DATA")},
                 kRegKey),
            false,
            "Trial balance by job order and cost centre: the mirror of order 2, same tail for the "
            "same reason."),
        order(
            4, "TIPOCONTO",
            with({P::of("DET_TIPO"), P::of("DET_CONTO"), P::of("DET_CENCOS"), P::of("DET_COMM"),
                  P::dtos("REG_DATA")},
                 kRegKey),
            false,
            "Journal, account ledger, trial balances by account and the list by account, cost "
            "centre and job order: groups type, account, cost centre, job order; the registration "
            "date next, so each innermost group lists its rows in date order as a ledger does."),
        order(6, "BUDLINEA",
              with({P::of("DET_TIPO"), P::of("DET_GRUPPO"), P::of("DET_CENCOS"), P::of("DET_ANNO"),
                    P::of("DET_MESE")},
                   kRegKey),
              false,
              "Budget cascade: the 21-character key type+grouping+cost centre leads; then the "
              "competence year and month, so the rows of one budget line and of one month column "
              "lie together."),
        order(8, "SERVCONTO",
              with({P::of("DET_SERV"), P::of("DET_CONTO"), P::of("DET_CENCOS"), P::of("DET_COMM"),
                    P::dtos("REG_DATA")},
                   kRegKey),
              false,
              "Trial balance and list by service: groups service, account, cost centre, job order; "
              "then date order inside the innermost group, as order 4."),
    };
    d.push_back(std::move(det));

    TableDef bud{"BUDGET", budgetFields(), {}, false, {}, {}};
    // Both orders hold the same four fields in a different sequence. For centre AMM, type S and
    // grouping SERV, the first key begins with AMM padded to 15 characters, the second with S and
    // then SERV padded to 5. So PRIMARIA keeps the lines of one centre together, and LINEA the
    // centres of one type and grouping.
    bud.orders = {
        order(
            1, "PRIMARIA",
            {P::of("BUD_CENCOS"), P::of("BUD_TIPO"), P::of("BUD_GRUPPO"), P::of("BUD_ANNO")}, false,
            "Budget primary key (cost centre, type, grouping) leads, for the browse, the key check "
            "and the income statement per cost centre; the year last, so lines that differ only "
            "in their year (appended by the rebuild) come in year order. Not unique: those lines "
            "share the primary key."),
        order(2, "LINEA",
              {P::of("BUD_TIPO"), P::of("BUD_GRUPPO"), P::of("BUD_CENCOS"), P::of("BUD_ANNO")},
              false,
              "The budget line key that posting and rebuild seek; the summary statement groups "
              "type, grouping. Kept not unique so that a table written elsewhere with a repeated "
              "line still shows every row; the forms refuse a second line themselves."),
    };
    d.push_back(std::move(bud));

    TableDef pia{"PIANO", pianoFields(), {}, false, {}, {}};
    pia.orders = {order(1, "CONTO", {P::of("CONTO")}, true,
                        "The account code, unique: key check of the account forms, the account "
                        "look-up and the reports' account descriptions.")};
    d.push_back(std::move(pia));

    // Read only in natural order by the import: no order.
    d.push_back(TableDef{"RECOVER", recoverFields(), {}, false, {}, {}});

    // The first field must be the code: it becomes codeField and the sole part of the unique
    // order. The flag set here also decides which tables the demo folder lists in DBTABD, under
    // the title given.
    auto codeTable = [](std::string name, std::string title, std::vector<FieldDef> fields) {
        TableDef t{std::move(name), std::move(fields), {}, true, {}, std::move(title)};
        t.codeField = t.fields.front().name;
        t.orders = {order(1, "CODICE", {P::of(t.codeField)}, true,
                          "The code, unique: every read of a code table is by code.")};
        return t;
    };
    // Codes are as wide as the fields that hold them (BUD_GRUPPO/DET_GRUPPO 5,
    // BUD_CENCOS/DET_CENCOS 15, DET_COMM 10, DET_SERV 5).
    d.push_back(
        codeTable("TAB_GRUP", "Raggruppamenti",
                  {FieldDef::character("GRU_CODICE", 5), FieldDef::character("GRU_DESCR", 40)}));
    d.push_back(
        codeTable("TAB_CENC", "Centri di costo",
                  {FieldDef::character("CEN_CODICE", 15), FieldDef::character("CEN_DESCR", 40)}));
    d.push_back(
        codeTable("TAB_COMM", "Commesse",
                  {FieldDef::character("COM_CODICE", 10), FieldDef::character("COM_DESCR", 40)}));
    d.push_back(
        codeTable("TAB_SERV", "Servizi",
                  {FieldDef::character("SERV_COD", 5), FieldDef::character("SERV_DES", 50)}));
    d.push_back(
        codeTable("TAB_GEN", "Dati generali",
                  {FieldDef::character("GEN_CODICE", 4), FieldDef::character("GEN_DRIVE", 1),
                   FieldDef::character("GEN_FILENA", 40), FieldDef::character("GEN_RAGION", 60)}));

    // The form runtime's own tables. "dbtabd" lists the code tables it serves;
    // the users table holds names, levels and password hashes (never a
    // password). A crypto_pwhash string is at most 128 characters.
    TableDef tabd{
        "DBTABD", {FieldDef::character("TAB_NAME", 10), FieldDef::character("TAB_DESCR", 40)},
        {},       false,
        {},       {}};
    tabd.orders = {
        order(1, "TABELLA", {P::of("TAB_NAME")}, true, "One entry per code table, by name.")};
    d.push_back(std::move(tabd));
    TableDef users{"DBUSERS",
                   {FieldDef::character("USR_NAME", 20), FieldDef::numeric("USR_LEVEL", 2, 0),
                    FieldDef::character("USR_HASH", 128)},
                   {},
                   false,
                   {},
                   {}};
    // The key is the upper-cased name, so Rossi and ROSSI yield the same key and count as a
    // duplicate.
    users.orders = {
        order(1, "UTENTE", {P::upper("USR_NAME")}, true,
              "User names are found without regard to case, and one name is one user.")};
    d.push_back(std::move(users));
    return d;
}

// Refuses a field whose type does not suit the key part. Field and Upper parts need text, Dtos a
// date, Str a number; otherwise the stored bytes would not have the form or width the key relies
// on.
const Field& typedField(const DbfFile& t, const KeyPart& p) {
    const Field& f = t.field(p.field);
    bool ok = true;
    switch (p.kind) {
        case KeyPart::Kind::Field:
        case KeyPart::Kind::Upper:
            ok = f.type == FieldType::Character;
            break;
        case KeyPart::Kind::Dtos:
            ok = f.type == FieldType::Date;
            break;
        case KeyPart::Kind::Str:
            ok = f.type == FieldType::Numeric;
            break;
    }
    if (!ok)
        throw DataError(t.name(), "il campo " + p.field + " non ha il tipo che la chiave richiede");
    return f;
}

}  // namespace

// Searches by number because the numbers have gaps: in DETTAGLI, order 6 is the fifth entry and 5
// gives null. The pointer lasts as long as this TableDef and its orders stay unchanged.
const OrderDef* TableDef::order(int number) const {
    for (const auto& o : orders)
        if (o.number == number) return &o;
    return nullptr;
}

const std::vector<TableDef>& dataDictionary() {
    // Built once and kept until the program ends, so pointers from findTable stay valid. The first
    // call must not come from another source file's static initialiser, where kRegKey might still
    // be empty and the DETTAGLI keys would lose their tail.
    static const std::vector<TableDef> d = makeDictionary();
    return d;
}

// The name is upper-cased before the comparison, so budget finds BUDGET, provided dictionary names
// are written in capitals. An unknown name gives null.
const TableDef* findTable(std::string_view name) {
    const std::string n = upperName(name);
    for (const auto& t : dataDictionary())
        if (t.name == n) return &t;
    return nullptr;
}

// Joins the parts with plus signs and no blanks. Order 1 of DBUSERS gives UPPER(USR_NAME), order 1
// of DETTAGLI gives REG_ANNO+REG_NUMERO+DET_RIGA.
std::string KeyExpression::text() const {
    std::string s;
    for (const auto& p : parts) {
        if (!s.empty()) s += '+';
        switch (p.kind) {
            case KeyPart::Kind::Field:
                s += p.field;
                break;
            case KeyPart::Kind::Dtos:
                s += "DTOS(" + p.field + ")";
                break;
            case KeyPart::Kind::Upper:
                s += "UPPER(" + p.field + ")";
                break;
            case KeyPart::Kind::Str:
                s += "STR(" + p.field + "," + std::to_string(p.width) + "," +
                     std::to_string(p.decimals) + ")";
                break;
        }
    }
    return s;
}

// Must add up to exactly the bytes evaluate produces, so a new kind of part needs its width here
// as well as its case in typedField, text and evaluate. The lead of BUDLINEA takes 1 + 5 + 15 = 21
// bytes.
int KeyExpression::length(const DbfFile& table) const {
    int n = 0;
    for (const auto& p : parts) {
        const Field& f = typedField(table, p);
        if (p.kind == KeyPart::Kind::Dtos)
            n += 8;
        else if (p.kind == KeyPart::Kind::Str)
            n += p.width > 0 ? p.width : f.length;
        else
            n += f.length;
    }
    return n;
}

// Parts are joined without separators, which works because each one keeps its full width: S, SERV
// and AMM become S, SERV with one blank, and AMM with twelve. Trimming a part would shift those
// after it and spoil the sort order.
std::string KeyExpression::evaluate(const DbfFile& table) const {
    std::string key;
    for (const auto& p : parts) {
        // Types were checked when the table's orders were set up (length()).
        const int idx = table.fieldIndex(p.field);
        if (idx < 0) throw DataError(table.name(), "manca il campo " + p.field + " della chiave");
        const Field& f = table.fields()[static_cast<size_t>(idx)];
        switch (p.kind) {
            case KeyPart::Kind::Field:
            case KeyPart::Kind::Dtos:
                // Stored bytes: blank-padded text, or the date as yyyymmdd
                // (eight blanks when empty), exactly as DTOS gives it.
                key += table.raw(static_cast<size_t>(idx));
                break;
            case KeyPart::Kind::Upper: {
                // The stored bytes are in code page 858 while UPPER works on UTF-8 text, hence the
                // way there and back.
                std::string up =
                    utf8ToCp858(UPPER(cp858ToUtf8(table.raw(static_cast<size_t>(idx)))));
                // Brings the part back to the field's width whatever the conversion did to its
                // length: rossi in USR_NAME becomes ROSSI and 15 blanks.
                up.resize(static_cast<size_t>(f.length), ' ');
                key += up;
                break;
            }
            case KeyPart::Kind::Str: {
                // A width of zero means the field's own length, the same rule length applies.
                const int w = p.width > 0 ? p.width : f.length;
                key += STR(table.get(static_cast<size_t>(idx)).number(), w, p.decimals);
                break;
            }
        }
    }
    return key;
}

// Gives the key form of a single value. Text is converted to the table's code page but neither
// padded nor upper-cased, and a number gets no fixed width, so the result can be shorter than the
// part it is compared with. A value that is not a date, text or number gives an empty key.
std::string KeyExpression::fromValue(const Value& v) {
    if (v.isDate()) return DTOS(v.date());
    if (v.isText()) return utf8ToCp858(v.text());
    if (v.isNumber()) return v.number().toString();
    return {};
}

}  // namespace corvenzia
