// The registration reports' sample folder, shared by their unit tests and
// their scenarios: a dozen registration rows over three accounts (6000 and
// 6100 costs, 7000 revenues), two cost centres (C1, C2), one job order (J1)
// and two services (SV1, SV2); rows 7 and 8 have no cost centre and row 9 is
// negative. Costs 327.75, revenues 810.00, balance 482.25 in all.
#pragma once

#include <stdexcept>
#include <string>

#include "platform/data/code_tables.h"
#include "platform/data/workspace.h"
#include "platform/runtime/date.h"
#include "platform/runtime/functions.h"

namespace corvenzia::testing {

struct SampleRow {
    const char* numero;
    const char* data;  // yyyymmdd
    const char* conto;
    const char* tipo;
    const char* cencos;
    const char* comm;
    const char* serv;
    const char* importo;
    const char* descr;
};

// clang-format off
inline constexpr SampleRow kSampleRows[] = {
    {"00001", "20260105", "6000", "S", "C1", "J1", "SV1", "100.00", "Acquisto lamiera"},
    {"00001", "20260105", "6000", "S", "C2", "",   "SV1", "50.00",  "Acquisto viti"},
    {"00002", "20260110", "7000", "R", "C1", "J1", "SV2", "400.00", "Fattura 12"},
    {"00002", "20260110", "7000", "R", "C2", "",   "SV2", "150.00", "Fattura 13"},
    {"00003", "20260115", "6100", "S", "C1", "J1", "SV1", "80.00",  "Trasporto"},
    {"00003", "20260115", "6100", "S", "C1", "",   "SV1", "20.00",  "Imballo"},
    {"00004", "20260220", "6000", "S", "",   "",   "SV1", "30.00",  "Cancelleria"},
    {"00004", "20260220", "7000", "R", "",   "J1", "SV2", "60.00",  "Rimborso spese"},
    {"00005", "20260225", "6000", "S", "C1", "J1", "SV2", "-10.00", "Reso lamiera"},
    {"00005", "20260225", "7000", "R", "C1", "",   "SV2", "200.00", "Fattura 14"},
    {"00006", "20260301", "6100", "S", "C2", "J1", "SV1", "45.50",  "Consulenza tecnica"},
    {"00006", "20260301", "6000", "S", "C2", "",   "SV1", "12.25",  "Materiale vario"},
};
// clang-format on

// Writes the sample into the tables of the installed workspace `ws` (which
// must have them created); row n of the list is DET_RIGA n ("001" ..).
inline void writeRegistrationSample(Workspace& ws) {
    putCodeEntry("TAB_CENC", "C1", {{"CEN_DESCR", Value("Produzione")}});
    putCodeEntry("TAB_CENC", "C2", {{"CEN_DESCR", Value("Vendita")}});
    putCodeEntry("TAB_COMM", "J1", {{"COM_DESCR", Value("Commessa Alfa")}});
    putCodeEntry("TAB_SERV", "SV1", {{"SERV_DES", Value("Manutenzione impianti")}});
    putCodeEntry("TAB_SERV", "SV2", {{"SERV_DES", Value("Consulenza")}});
    OpenTableList list;
    if (!ws.use("PIANO", Value(), list) || !ws.use("DETTAGLI", Value(), list))
        throw std::runtime_error(ws.lastError());
    auto append = [](Table& t) {
        if (!t.appendBlank()) throw std::runtime_error(t.def().name + ": append refused");
    };
    auto done = [](Table& t) {
        t.commit();
        t.unlockRecords();
    };
    Table& piano = *ws.table("PIANO");
    for (const auto& [conto, descr] :
         {std::pair{"6000", "Materie prime"}, std::pair{"6100", "Servizi esterni"},
          std::pair{"7000", "Vendite"}}) {
        append(piano);
        piano.put("CONTO", Value(conto));
        piano.put("PIA_DESCR", Value(descr));
        done(piano);
    }
    Table& det = *ws.table("DETTAGLI");
    int riga = 0;
    for (const SampleRow& r : kSampleRows) {
        append(det);
        det.put("REG_ANNO", Value("2026"));
        det.put("REG_NUMERO", Value(r.numero));
        det.put("DET_RIGA", Value(PADL(std::to_string(++riga), 3, '0')));
        det.put("REG_DATA", Value(*Date::fromDtos(r.data)));
        det.put("DET_MESE", Value(std::string(r.data).substr(4, 2)));
        det.put("DET_ANNO", Value("2026"));
        det.put("DET_CONTO", Value(r.conto));
        det.put("DET_TIPO", Value(r.tipo));
        det.put("DET_CENCOS", Value(r.cencos));
        det.put("DET_COMM", Value(r.comm));
        det.put("DET_SERV", Value(r.serv));
        det.put("DET_IMPORT", Value(*Decimal::parse(r.importo)));
        det.put("DET_DESCR", Value(r.descr));
        det.put("DET_QUOTE", Value(1));
        done(det);
    }
    ws.close(list);
}

}  // namespace corvenzia::testing
