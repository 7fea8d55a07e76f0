// The fields of a budget line that every budget window names: the twelve
// budget and actual months in calendar order, with their captions.
#pragma once

#include <array>

namespace corvenzia {

inline constexpr std::array<const char*, 12> kBudgetMonths = {
    "BUD_GEN", "BUD_FEB", "BUD_MAR", "BUD_APR", "BUD_MAG", "BUD_GIU",
    "BUD_LUG", "BUD_AGO", "BUD_SET", "BUD_OTT", "BUD_NOV", "BUD_DIC"};
inline constexpr std::array<const char*, 12> kActualMonths = {
    "CON_GEN", "CON_FEB", "CON_MAR", "CON_APR", "CON_MAG", "CON_GIU",
    "CON_LUG", "CON_AGO", "CON_SET", "CON_OTT", "CON_NOV", "CON_DIC"};
inline constexpr std::array<const char*, 12> kMonthNames = {
    "GENNAIO", "FEBBRAIO", "MARZO",     "APRILE",  "MAGGIO",   "GIUGNO",
    "LUGLIO",  "AGOSTO",   "SETTEMBRE", "OTTOBRE", "NOVEMBRE", "DICEMBRE"};

}  // namespace corvenzia
