// The orders of a table kept in its compound index file NAME.CDX, with the
// index lock every workstation takes around its reads (shared) and writes
// (exclusive) of the file.
#pragma once

#include "platform/data/table.h"

namespace corvenzia {

// Opening a table's CDX (missing, damaged or lacking an order of the
// dictionary: DataError) and making a new one with every order.
IndexFiles cdxIndexFiles();

}  // namespace corvenzia
