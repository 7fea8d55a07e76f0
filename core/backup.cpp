#include "core/backup.h"

#include <cctype>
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
#include "platform/runtime/errors.h"
#include "platform/runtime/functions.h"

namespace fs = std::filesystem;

namespace corvenzia {

const char* const kBackupDoneMessage = "Salvataggio effettuato con successo!";
const char* const kBackupFailedMessage = "Attenzione!!! Salvataggio non effettuato.";
const char* const kRestoreDoneMessage = "Ripristino effettuato con successo!";
const char* const kRestoreFailedMessage = "Attenzione!!! Ripristino non effettuato.";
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

  private:
    void release() {
        try {
            DFFILEUNLOCK(locks_);
            DFCLOSE(list_);
        } catch (const DataError&) {
            // Nothing was written under these locks.
        }
        held_ = false;
    }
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
    EveryTableLocked locked(folder);
    if (!locked.held()) {
        DBMSGERR(std::string(kBackupFailedMessage) + "//" + locked.problem());
        return;
    }
    const ArchiveResult packed = Archiver::pack(folder, *where.path);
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
// structure, its fields against the dictionary's. Anything else the backup
// packs (memo and settings files) is restored as it is; a table the system
// does not have is left out. `update` is set when a table needs the
// structure update.
EntryVerdict checkEntry(const std::string& name, const fs::path& file, bool& update) {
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
    if (problem == kNeedsUpdate) {
        update = true;
        return {};
    }
    if (!problem.empty())
        return {EntryVerdict::Kind::Refuse,
                "non è una tabella " + def->name + " valida (" + problem + ")"};
    return {};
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

    // The runtime's own tables are closed too: every table is rewritten.
    DBCFGCLOSE("dbtabd");
    struct Reopen {
        ~Reopen() { DBCFGOPEN("dbtabd"); }
    } reopen;

    ArchiveResult unpacked;
    bool update = false;
    {
        std::vector<std::unique_ptr<Table>> tables;
        const std::vector<std::string> reasons = openAllExclusive(folder, tables);
        if (!reasons.empty()) {
            std::string text =
                std::string(kRestoreFailedMessage) +
                "//Il ripristino riscrive tutte le tabelle: chiudere il programma nelle altre "
                "postazioni e riprovare.";
            for (const auto& r : reasons) text += "//" + r;
            DBMSGERR(text);
            return;
        }
        UnpackRules rules;
        rules.check = [&update](const std::string& name, const fs::path& file) {
            return checkEntry(name, file, update);
        };
        unpacked = Archiver::unpack(*where.path, folder, rules);
        // The handles go before the index rebuild, which opens every table
        // for itself again.
    }
    if (!unpacked.ok) {
        DBMSGERR(std::string(kRestoreFailedMessage) + "//" + unpacked.message);
        return;
    }
    // A table of an older structure is brought to the present one before its
    // index is built.
    if (update && !updateStructures(folder).done) {
        DBMSGERR(kRestoreIndexMessage);
        return;
    }
    const IndexCheck indexes = checkIndexes(folder, true);
    if (!indexes.done || !indexes.messages.empty()) {
        DBMSGERR(kRestoreIndexMessage);
        return;
    }
    DBMSGW(unpacked.message.empty() ? std::string(kRestoreDoneMessage)
                                    : std::string(kRestoreDoneMessage) + "//" + unpacked.message);
}

}  // namespace

void SYS_BACKUP(const std::string& ACTION) {
    CallContext where("SYS_BACKUP");
    if (textEq(ACTION, "BACKUP"))
        backup();
    else if (textEq(ACTION, "RESTORE"))
        restore();
}

}  // namespace corvenzia
