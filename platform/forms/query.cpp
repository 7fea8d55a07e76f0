/*
 * Walks the query sequence once, turns the operands that restrict a field of the current table
 * into typed conditions, and packs these into one filter closure. The same pass builds two texts,
 * one with field names and operators, one with labels for people. The filter runs later, row by
 * row, during the walk over the table, and admits a row when all its conditions hold. Nothing is
 * written to the options until the whole sequence has been accepted.
 */
#include "platform/forms/query.h"

#include <memory>

#include "platform/data/db.h"
#include "platform/data/workspace.h"
#include "platform/runtime/functions.h"

namespace corvenzia {

namespace {

enum class Compare { AtLeast, AtMost, Equal };

// One condition on one field, its bound taken as a typed constant.
struct Condition {
    int index = 0;  // the field's position among the table's fields
    int width = 0;  // the field's width: texts compare blank-padded to it
    Compare compare = Compare::Equal;
    bool isDate = false;
    std::string text;  // the bound of a text field, padded to the width
    // With the year first, comparing these as strings gives date order: "20231231" sorts before
    // "20240101".
    std::string dtos;  // the bound of a date field, "yyyymmdd"
};

// A bound for which this is true is dropped by DFQRYOPT, so a get left blank does not demand a
// blank field.
bool emptyBound(const Value& v) {
    if (v.isNone()) return true;
    if (v.isDate()) return v.date().empty();
    if (v.isText()) return ALLTRIM(v.text()).empty();
    return false;
}

bool holds(const Condition& c, const Value& field) {
    int order = 0;
    if (c.isDate) {
        // A field without a date reads as eight blanks, which sort before digits: such a row
        // passes "<=" and fails ">=".
        const std::string have = field.isDate() ? field.date().dtos() : std::string(8, ' ');
        order = have.compare(c.dtos);
    } else {
        // Both sides have the same width, so "=" wants the whole field: with width 4, "AB" matches
        // a stored "AB  " but not "ABC ".
        order = PADR(field.isText() ? field.text() : std::string(), c.width).compare(c.text);
    }
    switch (c.compare) {
        case Compare::AtLeast:
            return order >= 0;
        case Compare::AtMost:
            return order <= 0;
        case Compare::Equal:
            return order == 0;
    }
    return false;
}

std::string shown(const Value& v) {
    if (v.isDate()) return DTOC(v.date());
    return RTRIM(v.isText() ? v.text() : std::string());
}

}  // namespace

bool DFQRYOPT(const std::vector<QueryField>& aQuery, const std::vector<QueryItem>& aSeq,
              QueryOptions& options) {
    // Cleared first, so that a return of false leaves nothing from an earlier query behind.
    options = QueryOptions();
    if (!hasWorkspace()) return false;
    const std::string alias = ALIAS();
    Table* table = alias.empty() ? nullptr : workspace().table(alias);
    if (!table) return false;

    std::vector<Condition> conditions;
    std::string description, labels;
    for (size_t i = 0; i < aSeq.size(); ++i) {
        const QueryItem& item = aSeq[i];
        if (item.kind == 4) {
            if (item.text != ".AND.") return false;
            continue;
        }
        if (item.kind != 2) return false;  // an operator without its operand
        if (item.operand < 1 || item.operand > static_cast<int>(aQuery.size())) return false;
        // The operator must follow its operand directly. The ++i below consumes it, so an operator
        // met at the top of the loop has no operand before it and is refused there.
        if (i + 1 >= aSeq.size() || aSeq[i + 1].kind != 3) return false;
        const std::string& op = aSeq[++i].text;
        const QueryField& e = aQuery[static_cast<size_t>(item.operand - 1)];
        if (op == "C") continue;  // a month flag: no row restriction
        Compare compare;
        if (op == ">=")
            compare = Compare::AtLeast;
        else if (op == "<=")
            compare = Compare::AtMost;
        else if (op == "=")
            compare = Compare::Equal;
        else
            return false;
        // Tested after the operator, so an unknown operator fails the query even when its value is
        // empty.
        if (emptyBound(e.value)) continue;
        // Only a field of this table restricts; its name is looked up, never run.
        if (!e.alias.empty() && UPPER(e.alias) != UPPER(table->name())) continue;
        const int index = table->dbf().fieldIndex(e.field);
        if (index < 0) continue;
        const auto& f = table->dbf().fields()[static_cast<size_t>(index)];
        Condition c;
        c.index = index;
        c.width = static_cast<int>(f.length);
        c.compare = compare;
        c.isDate = e.value.isDate();
        if (c.isDate)
            c.dtos = e.value.date().dtos();
        else
            c.text = PADR(e.value.isText() ? e.value.text() : std::string(), c.width);
        conditions.push_back(std::move(c));

        // A label ANNO with the bounds 2024 and 2025 gives the labels "ANNO da 2024; ANNO a 2025";
        // the description joins the same conditions with ".AND.".
        const std::string bound = shown(e.value);
        if (!description.empty()) description += " .AND. ";
        description += f.name + " " + op + " \"" + bound + "\"";
        if (!labels.empty()) labels += "; ";
        labels += e.label +
                  (compare == Compare::AtLeast  ? " da "
                   : compare == Compare::AtMost ? " a "
                                                : " = ") +
                  bound;
    }

    options.first = Value(description);
    options.second = Value(labels);
    if (table->order() != 0) options.scope.order = table->order();
    if (!conditions.empty()) {
        // Copies of the filter share this one read-only list, which lives as long as the last
        // copy.
        auto shared = std::make_shared<const std::vector<Condition>>(std::move(conditions));
        const std::string name = table->name();
        options.scope.filter = [shared, name] {
            // The table is looked up by name at each call, as the filter can outlive the pointer
            // held here; without a table, or at its end, no row is admitted.
            Table* t = hasWorkspace() ? workspace().table(name) : nullptr;
            if (!t || t->eof()) return false;
            for (const Condition& c : *shared)
                if (!holds(c, t->dbf().get(static_cast<size_t>(c.index)))) return false;
            return true;
        };
    }
    options.filled = true;
    return true;
}

}  // namespace corvenzia
