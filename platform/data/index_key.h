// Key bytes of the index orders, and how keys compare.
//
// A key is a fixed number of bytes compared byte by byte as unsigned values
// (machine collation, no language rules). Character keys are joined from
// blank-padded character fields in code page 858, so every part sits at a fixed
// position and its blanks count: a cost centre typed as A1 is stored, and keyed,
// as "A1" followed by thirteen blanks. Number and date orders use an 8-byte key
// that sorts as the value does.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/runtime/date.h"
#include "platform/runtime/decimal.h"

namespace corvenzia {

// What a tag's key bytes are made of; it decides the byte that the compact leaves
// leave out at the end of a key (blank for text, NUL for the 8-byte number form).
enum class KeyKind { Character, Numeric };

constexpr char keyPadByte(KeyKind kind) { return kind == KeyKind::Character ? ' ' : '\0'; }

// One character field as key bytes: the UTF-8 text in code page 858, cut or padded
// with blanks on the right to the field's width. Throws CodePageError when the text
// holds a character that code page 858 cannot store.
std::string charKeyPart(std::string_view utf8, std::size_t width);
// The same for bytes that are already code page 858 (a field read raw from a record).
std::string charKeyPartRaw(std::string_view cp858, std::size_t width);
// DTOS(date) as key bytes: "yyyymmdd", eight blanks for the empty date.
std::string dtosKeyPart(const Date& date);

// The 8-byte key of a number: the IEEE double, big-endian, made to sort as the
// value (sign bit flipped for positives and zero, every bit inverted for negatives).
std::string numberKey(double value);
// A decimal goes through its exact text, so it lands on the nearest double.
std::string numberKey(const Decimal& value);
// The key of a date field: its Julian day number as a number key; the empty date is 0.
std::string dateKey(const Date& date);
// The number a number key stands for (the inverse of numberKey).
double numberFromKey(std::string_view key8);

// The key forms by which the system finds its rows. Each part is a character field
// padded to its width, so each form has the fixed length given beside it.
namespace keyform {
constexpr std::size_t kRegistrationKey = 12;  // REG_ANNO(4)+REG_NUMERO(5)+DET_RIGA(3)
constexpr std::size_t kBudgetLineKey = 25;  // BUD_TIPO(1)+BUD_GRUPPO(5)+BUD_CENCOS(15)+BUD_ANNO(4)
constexpr std::size_t kBudgetPrimaryKey = 21;  // BUD_CENCOS(15)+BUD_TIPO(1)+BUD_GRUPPO(5)
constexpr std::size_t kBudgetCascadeKey = 21;  // BUD_TIPO(1)+BUD_GRUPPO(5)+BUD_CENCOS(15)
constexpr std::size_t kAccountKey = 10;        // CONTO(10)

// Unique key of a registration row (DETTAGLI order 1).
std::string registrationKey(std::string_view regAnno, std::string_view regNumero,
                            std::string_view detRiga);
// Budget line of a row: type, grouping, cost centre and competence year (BUDGET order 2).
std::string budgetLineKey(std::string_view tipo, std::string_view gruppo, std::string_view cencos,
                          std::string_view anno);
// Primary key of the budget forms, without the year (BUDGET order 1).
std::string budgetPrimaryKey(std::string_view cencos, std::string_view tipo,
                             std::string_view gruppo);
// Leading part of DETTAGLI order 6 that the budget delete cascade seeks.
std::string budgetCascadeKey(std::string_view tipo, std::string_view gruppo,
                             std::string_view cencos);
// Account code (PIANO order 1).
std::string accountKey(std::string_view conto);
}  // namespace keyform

// Byte order of keys: <0, 0, >0. A key that is a prefix of the other sorts first.
int compareKeys(std::string_view a, std::string_view b);
// True when `key` begins with `prefix` (every key begins with the empty text).
bool keyBeginsWith(std::string_view key, std::string_view prefix);

}  // namespace corvenzia
