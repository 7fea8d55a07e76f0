// The nine registration reports: each lists or totals the registration rows of
// DETTAGLI within the record scope chosen in the registration selection window.
// The main menu calls each driver without arguments: print mode 1 and the
// selection window on, again and again until the user leaves it with Esc.
#pragma once

#include "platform/forms/report_template.h"

namespace corvenzia {

// The drivers; each returns true.
bool DETPr1Exe(const ReportArgs& args = {});   // journal "PRIMA-NOTA"
bool DETPr1GExe(const ReportArgs& args = {});  // account ledger "PARTITARIO CONTO"
bool DETPr2Exe(const ReportArgs& args = {});   // trial balance by type and account
bool DETPr5Exe(const ReportArgs& args = {});   // by cost centre and job order
bool DETPr3Exe(const ReportArgs& args = {});   // by job order and cost centre
bool DETPr6Exe(const ReportArgs& args = {});   // by account, cost centre and job order
bool DETPr7Exe(const ReportArgs& args = {});   // by service, account and cost centre
bool DETPr4Exe(const ReportArgs& args = {});   // registrations by account, cost centre, job order
bool DETPr4BExe(const ReportArgs& args = {});  // registrations by service

// The table procedures: open the report's tables into its open-table list;
// false at the first that does not open (the open itself says why).
bool DETPr1Dbf();
bool DETPr1GDbf();
bool DETPr2Dbf();
bool DETPr5Dbf();
bool DETPr3Dbf();
bool DETPr6Dbf();
bool DETPr7Dbf();
bool DETPr4Dbf();
bool DETPr4BDbf();

}  // namespace corvenzia
