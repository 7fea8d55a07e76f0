// The system's own tables: their field lists, in the order in which the forms
// and the import write them.
#pragma once

#include <string_view>
#include <vector>

#include "platform/data/dbf_file.h"

namespace corvenzia {

const std::vector<FieldDef>& dettagliFields();
const std::vector<FieldDef>& budgetFields();
const std::vector<FieldDef>& pianoFields();
// The same sixteen fields as DETTAGLI: its rows are copied field by field.
const std::vector<FieldDef>& recoverFields();

// The field list of DETTAGLI, BUDGET, PIANO or RECOVER (any case); nullptr for
// any other name.
const std::vector<FieldDef>* tableFields(std::string_view table);

}  // namespace corvenzia
