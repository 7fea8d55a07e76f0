// The data dictionary: every table the system keeps, its fields and its
// numbered index orders with their full key expressions.
//
// A key expression is a list of parts, each made from one field of the row:
// the field itself (blank-padded as stored), DTOS of a date field, STR of a
// numeric field, or UPPER of a character field. Keys are built from these
// parts only; no text is ever evaluated, so nothing a user types can reach an
// expression. The expression's text form is what the index file records beside
// each order, and what the index check compares with the dictionary.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/data/dbf_file.h"

namespace corvenzia {

struct KeyPart {
    enum class Kind { Field, Dtos, Str, Upper };
    Kind kind = Kind::Field;
    std::string field;
    int width = 0;     // STR: width of the text (0: the field's width)
    int decimals = 0;  // STR: decimals

    static KeyPart of(std::string f) { return {Kind::Field, std::move(f), 0, 0}; }
    static KeyPart dtos(std::string f) { return {Kind::Dtos, std::move(f), 0, 0}; }
    static KeyPart str(std::string f, int w, int d = 0) { return {Kind::Str, std::move(f), w, d}; }
    static KeyPart upper(std::string f) { return {Kind::Upper, std::move(f), 0, 0}; }
};

struct KeyExpression {
    std::vector<KeyPart> parts;

    // "REG_ANNO+REG_NUMERO+DTOS(REG_DATA)".
    std::string text() const;
    // Total key length for a table with these fields; throws DataError when a
    // part names a field the table lacks or of the wrong type.
    int length(const DbfFile& table) const;
    // The key bytes (code page 858) of the table's current row.
    std::string evaluate(const DbfFile& table) const;
    // The key bytes of a key given as a value (a text key, as a user types or
    // a key block returns it): UTF-8 text to code page 858, nothing padded.
    static std::string fromValue(const class Value& v);
};

struct OrderDef {
    int number = 0;   // the order number the code uses (1, 2, 3, 4, 6, 8 ...)
    std::string tag;  // the order's name in the index file
    KeyExpression key;
    bool unique = false;
    std::string reason;  // why the expression is what it is
};

struct TableDef {
    std::string name;  // also the file name: NAME.DBF, NAME.CDX
    std::vector<FieldDef> fields;
    std::vector<OrderDef> orders;
    bool codeTable = false;
    std::string codeField;  // code tables: the field holding the code
    std::string title;      // code tables: what the table holds, for lists

    const OrderDef* order(int number) const;
};

// Every table of the dictionary: DETTAGLI, BUDGET, PIANO, RECOVER and the code
// tables TAB_GRUP, TAB_CENC, TAB_COMM, TAB_SERV, TAB_GEN.
const std::vector<TableDef>& dataDictionary();
// The table of that name (any case); nullptr when the dictionary lacks it.
const TableDef* findTable(std::string_view name);

// The name in capitals, as tables are addressed.
std::string upperName(std::string_view name);

}  // namespace corvenzia
