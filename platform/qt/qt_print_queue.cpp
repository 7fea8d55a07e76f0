/*
 * Asks CUPS about a printer's state and jobs and reads the status of the last request, keeping
 * nothing of its own between calls.
 */
#include "platform/qt/qt_print_queue.h"

#include <cups/cups.h>

#include <algorithm>
#include <cstring>

namespace corvenzia {

std::string printerRefusal(const QString& printer) {
    const std::string name = printer.toStdString();
    cups_dest_t* dest =
        cupsGetNamedDest(CUPS_HTTP_DEFAULT, printer.toLocal8Bit().constData(), nullptr);
    if (!dest) return "La stampante " + name + " non è disponibile.";
    auto option = [dest](const char* key) {
        // A missing option reads as empty, which matches neither test below, so it counts as no
        // refusal.
        const char* value = cupsGetOption(key, dest->num_options, dest->options);
        return std::string(value ? value : "");
    };
    std::string refusal;
    if (option("printer-is-accepting-jobs") == "false")
        refusal = "La stampante " + name + " non accetta stampe: la stampa non è stata inviata.";
    else if (option("printer-state") == std::to_string(IPP_PSTATE_STOPPED))
        refusal = "La stampante " + name + " è ferma: la stampa non è stata inviata.";
    cupsFreeDests(1, dest);
    return refusal;
}

int lastJobId(const QString& printer) {
    cups_job_t* jobs = nullptr;
    // A failed query returns -1: the loop and the free are skipped and the result is 0, as with no
    // jobs.
    const int count = cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, printer.toLocal8Bit().constData(), 1,
                                   CUPS_WHICHJOBS_ALL);
    int last = 0;
    for (int i = 0; i < count; ++i) last = std::max(last, jobs[i].id);
    if (count > 0) cupsFreeJobs(count, jobs);
    return last;
}

// Success codes end at this one: 0x0001 (attributes ignored) passes, 0x0406 (not found) is a
// refusal.
bool lastRequestRefused() { return cupsLastError() > IPP_STATUS_OK_EVENTS_COMPLETE; }

}  // namespace corvenzia
