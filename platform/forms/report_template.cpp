/*
 * Drives a report from opening its tables to closing them. In each pass Qry puts the chosen query
 * texts into aBuffer and the record scope into aVRec, then RepIni has the report fill the job and
 * shows the print dialog, and DFPRNSTART prints. With lQry off there is a single pass.
 */
#include "platform/forms/report_template.h"

#include "platform/data/db.h"
#include "platform/forms/context.h"
#include "platform/forms/messages.h"
#include "platform/print/print.h"

namespace corvenzia {

bool ReportModule::Exe(ReportArgs args) {
    auto envId = ctx().EnvId.declare(envId_);
    auto subId = ctx().SubId.declare("");
    aBuffer = DFPRNCFG();
    if (Dbf()) {
        if (aVRec.empty()) dfCreateGVr(aVRec);
        ctx().PROG.set(title_);
        for (;;) {
            // The caller's scope goes in first; a confirmed selection replaces it in Qry, and
            // without a selection it stands for the print.
            DFUPDVR(aVRec, args.nOrder, args.bKey, args.bFilter, args.bBreak);
            // A selection left with Esc, or one that could not open, ends the
            // report: it never prints the whole table in its place.
            if (args.lQry && !Qry()) break;
            if (RepIni(args) && !DFPRNSTART(aVRec, args.nMode))
                DBMSGERR("Stampa non riuscita.//" + lastPrintError());
            if (!args.lQry) break;
            // A new configuration, so the last pass's query texts and slots do not carry over.
            aBuffer = DFPRNCFG();
        }
    }
    // Also reached when Dbf fails halfway, to close the tables opened before the failure.
    DFCLOSE(aFile, true, true);
    return true;
}

bool ReportModule::Dbf() {
    for (const ReportTable& t : tables())
        if (!DFUSE(t.table, Value(t.order), aFile)) return false;
    return true;
}

bool ReportModule::RepIni(const ReportArgs& args) {
    aBuffer.bandTree = &aVRec;
    prepareJob(aBuffer);
    return DFPRNMENU(aBuffer, args.nUserMenu, args.cIdPrinter, args.cIdPort);
}

bool ReportModule::Qry() {
    QueryOptions aQuery;
    const bool confirmed = selection(aQuery) && aQuery.filled;
    if (confirmed) {
        aBuffer.query1 = aQuery.first;
        aBuffer.query2 = aQuery.second;
        DFUPDVR(aVRec, aQuery.scope.order, aQuery.scope.key, aQuery.scope.filter,
                aQuery.scope.breakBlock);
    }
    afterSelection();
    return confirmed;
}

}  // namespace corvenzia
