#include "core/backup.h"

#include <sys/stat.h>

#include <cctype>
#include <ctime>
#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

#include "core/access.h"
#include "platform/data/code_tables.h"
#include "platform/data/data_error.h"
#include "platform/data/db.h"
#include "platform/data/dd.h"
#include "platform/data/dictionary.h"
#include "platform/data/table.h"
#include "platform/forms/messages.h"
#include "platform/outside/archiver.h"
#include "platform/outside/restore_journal.h"
#include "platform/runtime/errors.h"
#include "platform/runtime/functions.h"

namespace fs = std::filesystem;

namespace corvenzia {

const char* const kBackupDoneMessage = "Salvataggio effettuato con successo!";
const char* const kBackupFailedMessage = "Attenzione!!! Salvataggio non effettuato.";
const char* const kRestoreDoneMessage = "Ripristino effettuato con successo!";
const char* const kRestoreFailedMessage = "Attenzione!!! Ripristino non effettuato.";
const char* const kRestoreInterrupted =
    "Un ripristino degli archivi era stato interrotto (programma chiuso in modo anomalo).";
const char* const kRestoreIndexMessage =
    "Attenzione!!! Gli archivi sono stati ripristinati, ma gli indici non sono stati ricostruiti.//"
    "Usare \"Ricostruzione indici\" prima di continuare.";

DriveFolders settingsDriveFolders(const Settings& settings) {
    return [&settings](char letter) -> std::optional<fs::path> {
        const std::string key = std::string("drive.") +
                                static_cast<char>(std::tolower(static_cast<unsigned char>(letter)));
        const std::string folder = settings.text(key);
        if (folder.empty()) return std::nullopt;
        return fs::path(folder);
    };
}

namespace {

// Backup and restore's module state: the archive's file name and drive as
// TAB_GEN entry "0001" holds them.
std::string FILENAME;
std::string DRIVE;

void readLocation() {
    FILENAME = RTRIM(DBTABGET("TAB_GEN", Value("0001"), "GEN_FILENA").text());
    DRIVE = DBTABGET("TAB_GEN", Value("0001"), "GEN_DRIVE").text();
}

// The dictionary's tables that the working folder holds.
std::vector<const TableDef*> presentTables(const fs::path& folder) {
    std::vector<const TableDef*> defs;
    for (const auto& d : dataDictionary())
        if (fs::exists(folder / (d.name + ".DBF"))) defs.push_back(&d);
    return defs;
}

// The file lock of every table, taken in dictionary order; on the first one
// refused, every lock taken is released and the busy table named.
class EveryTableLocked {
  public:
    explicit EveryTableLocked(const fs::path& folder) {
        for (const TableDef* d : presentTables(folder)) {
            if (!DFUSE(d->name, Value(), list_)) {
                problem_ = "La tabella " + d->name + " non può essere aperta.";
            } else if (!WITH_AREA(d->name, [&] { return DFFILELOCK(locks_); })) {
                problem_ =
                    "La tabella " + d->name +
                    " è in uso su un'altra postazione.//Riprovare quando le altre postazioni hanno "
                    "terminato.";
            }
            if (!problem_.empty()) {
                release();
                return;
            }
        }
        held_ = true;
    }
    ~EveryTableLocked() { release(); }
    bool held() const { return held_; }
    // Why the locks are not held: the table that did not open or is busy.
    const std::string& problem() const { return problem_; }

    void release() {
        try {
            DFFILEUNLOCK(locks_);
            DFCLOSE(list_);
        } catch (const DataError&) {
            // Nothing was written under these locks.
        }
        held_ = false;
    }

  private:
    OpenTableList list_;
    LockList locks_;
    std::string problem_;
    bool held_ = false;
};

void backup() {
    readLocation();
    const ArchiveLocation where =
        archiveLocation(DRIVE, FILENAME, settingsDriveFolders(Settings::instance()));
    if (!where.ok()) {
        DBMSGERR(std::string(kBackupFailedMessage) + "//" + where.error);
        return;
    }
    const fs::path folder = workspace().folder();
    ArchiveResult packed;
    {
        // The locks go before any message: the person reading it keeps no
        // other workstation from saving.
        EveryTableLocked locked(folder);
        if (!locked.held()) {
            const std::string problem = locked.problem();
            locked.release();
            DBMSGERR(std::string(kBackupFailedMessage) + "//" + problem);
            return;
        }
        packed = Archiver::pack(folder, *where.path);
    }
    if (packed.ok)
        DBMSGW(kBackupDoneMessage);
    else
        DBMSGERR(std::string(kBackupFailedMessage) + "//" + packed.message);
}

// Every table of the folder opened for this workstation alone; when another
// workstation has one open, nothing is held and the reasons are returned, one
// per table. A table that opens nowhere because it is damaged stops nothing:
// the restore is what replaces it.
std::vector<std::string> openAllExclusive(const fs::path& folder,
                                          std::vector<std::unique_ptr<Table>>& tables) {
    std::vector<std::string> reasons;
    for (const TableDef* d : presentTables(folder)) {
        try {
            tables.push_back(Table::open(*d, folder, kNoOrders, true));
        } catch (const TableBusy& e) {
            reasons.push_back(e.what());
        } catch (const DataError&) {
        }
    }
    if (!reasons.empty()) tables.clear();
    return reasons;
}

// Every table the archive would put in place is read first: its header and
// structure, its fields against the dictionary's (a table of an older
// structure passes: the structure update brings it to the present one).
// Memo files are restored as they are; a table the system does not have is
// left out.
EntryVerdict checkEntry(const std::string& name, const fs::path& file) {
    const std::string upper = upperName(name);
    if (!globMatches("*.DB*", upper)) return {};
    const TableDef* def = nullptr;
    if (upper.size() > 4 && upper.compare(upper.size() - 4, 4, ".DBF") == 0)
        def = findTable(upper.substr(0, upper.size() - 4));
    if (!def) return {EntryVerdict::Kind::LeaveOut, "non è una tabella del programma"};
    std::string problem;
    try {
        auto t = DbfFile::open(file, def->name, DbfFile::Access::ReadOnly);
        problem = structureProblem(*def, *t);
    } catch (const DataError& e) {
        problem = e.what();
    }
    if (!problem.empty() && problem != kNeedsUpdate)
        return {EntryVerdict::Kind::Refuse,
                "non è una tabella " + def->name + " valida (" + problem + ")"};
    return {};
}

// "12-03-2026 alle 17:45": when the archive was written.
std::string archiveDate(const fs::path& archive) {
    struct stat st {};
    if (::stat(archive.c_str(), &st) != 0) return "data sconosciuta";
    struct tm local {};
    localtime_r(&st.st_mtime, &local);
    char text[32];
    std::strftime(text, sizeof text, "%d-%m-%Y alle %H:%M", &local);
    return text;
}

// A table of an older structure is brought to the present one, then every
// index is rebuilt (the archive holds none). False when either could not be
// done; what stopped it has been said.
bool rebuildAfterRestore(const fs::path& folder, const std::vector<std::string>& restored) {
    bool update = false;
    for (const std::string& name : restored) {
        const std::string upper = upperName(name);
        if (upper.size() <= 4 || upper.compare(upper.size() - 4, 4, ".DBF") != 0) continue;
        const TableDef* def = findTable(upper.substr(0, upper.size() - 4));
        if (!def) continue;
        try {
            auto t = DbfFile::open(folder / name, def->name, DbfFile::Access::ReadOnly);
            if (structureProblem(*def, *t) == kNeedsUpdate) update = true;
        } catch (const DataError&) {
        }
    }
    if (update && !updateStructures(folder).done) return false;
    const IndexCheck indexes = checkIndexes(folder, true);
    return indexes.done && indexes.messages.empty();
}

void restore() {
    if (!requireLevel(1)) return;
    readLocation();
    const ArchiveLocation where =
        archiveLocation(DRIVE, FILENAME, settingsDriveFolders(Settings::instance()));
    if (!where.ok()) {
        DBMSGERR(std::string(kRestoreFailedMessage) + "//" + where.error);
        return;
    }
    std::error_code ec;
    if (!fs::is_regular_file(*where.path, ec)) {
        DBMSGERR("L'unità " + RTRIM(DRIVE) + ":\\ non contiene il file da ripristinare!");
        return;
    }
    const fs::path folder = workspace().folder();

    // The person decides before anything is held: what the archive brings,
    // from when, and that it replaces what the folder holds now.
    const ArchiveListing listing = Archiver::list(*where.path);
    if (!listing.ok || listing.names.empty()) {
        DBMSGERR(std::string(kRestoreFailedMessage) + "//" +
                 (listing.ok ? "L'archivio non contiene file da ripristinare." : listing.message));
        return;
    }
    const std::string date = archiveDate(*where.path);
    std::string names;
    for (const std::string& n : listing.names) names += (names.empty() ? "" : ", ") + n;
    if (!DFYESNO("Ripristinare la copia di salvataggio del " + date + " (" + RTRIM(DRIVE) + ":\\" +
                     FILENAME + ")?//Sostituisce nella cartella di lavoro: " + names +
                     ".//Quanto registrato dopo quella data andrà perso.",
                 false))
        return;

    // The runtime's own tables are closed too: every table is rewritten.
    DBCFGCLOSE("dbtabd");
    struct Reopen {
        ~Reopen() { DBCFGOPEN("dbtabd"); }
    } reopen;

    ArchiveResult unpacked;
    std::vector<std::string> reasons;
    {
        std::vector<std::unique_ptr<Table>> tables;
        reasons = openAllExclusive(folder, tables);
        if (reasons.empty()) {
            UnpackRules rules;
            rules.check = checkEntry;
            rules.keepJournal = true;
            rules.archiveDate = date;
            unpacked = Archiver::unpack(*where.path, folder, rules);
        }
        // The handles go before the index rebuild, which opens every table
        // for itself again, and before any message.
    }
    if (!reasons.empty()) {
        std::string text = std::string(kRestoreFailedMessage) +
                           "//Il ripristino riscrive tutte le tabelle: chiudere il programma nelle "
                           "altre postazioni e riprovare.";
        for (const auto& r : reasons) text += "//" + r;
        DBMSGERR(text);
        return;
    }
    if (!unpacked.ok) {
        DBMSGERR(std::string(kRestoreFailedMessage) + "//" + unpacked.message);
        return;
    }
    const bool indexed = rebuildAfterRestore(folder, unpacked.files);
    removeRestoreJournal(folder);
    if (!indexed) {
        DBMSGERR(kRestoreIndexMessage);
        return;
    }
    DBMSGW(unpacked.message.empty() ? std::string(kRestoreDoneMessage)
                                    : std::string(kRestoreDoneMessage) + "//" + unpacked.message);
}

}  // namespace

bool finishInterruptedRestore() {
    if (!hasWorkspace()) return true;
    const fs::path folder = workspace().folder();
    if (!restoreJournalPresent(folder)) return true;
    const RestoreRecovery r = recoverRestore(folder);
    using Outcome = RestoreRecovery::Outcome;
    switch (r.outcome) {
        case Outcome::Nothing:
            return true;
        case Outcome::Finished: {
            std::vector<std::string> restored;
            for (const RestoreFile& f : r.journal.files) restored.push_back(f.target);
            const bool indexed = rebuildAfterRestore(folder, restored);
            removeRestoreJournal(folder);
            DBMSGW(std::string(kRestoreInterrupted) +
                   "//È stato completato: le tabelle sono tutte quelle della copia di "
                   "salvataggio del " +
                   r.journal.archiveDate + ".");
            if (!indexed) DBMSGERR(kRestoreIndexMessage);
            return true;
        }
        case Outcome::RolledBack:
            DBMSGW(std::string(kRestoreInterrupted) +
                   "//Non poteva essere completato ed è stato annullato: le tabelle sono tutte "
                   "come erano prima del ripristino." +
                   (r.detail.empty() ? std::string() : "//(" + r.detail + ")"));
            return true;
        case Outcome::Busy:
            DBMSGERR(std::string(kRestoreInterrupted) +
                     "//Va completato o annullato prima di lavorare sulle tabelle, ma una tabella "
                     "è in uso su un'altra postazione (" +
                     r.detail +
                     ").//Il programma termina: riavviarlo quando le altre postazioni lo hanno "
                     "chiuso.");
            return false;
        case Outcome::Failed:
            removeRestoreJournal(folder);
            DBMSGERR(std::string(kRestoreInterrupted) +
                     "//Non è stato possibile né completarlo né annullarlo: " + r.detail +
                     ".//Le tabelle possono essere di date diverse: ripetere il ripristino dalla "
                     "copia di salvataggio.");
            return true;
    }
    return true;
}

void SYS_BACKUP(const std::string& ACTION) {
    CallContext where("SYS_BACKUP");
    if (textEq(ACTION, "BACKUP"))
        backup();
    else if (textEq(ACTION, "RESTORE"))
        restore();
}

}  // namespace corvenzia
