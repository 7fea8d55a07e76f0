// Backup and restore of the working folder ("Salvataggio archivi",
// "Ripristino archivi"): its tables, memo files and settings packed into, or
// unpacked from, a zip archive at the drive and file of TAB_GEN entry "0001".
//
// The drive and file name are table data, so they are checked before they
// become a path: one drive letter that the setting drive.<letter> maps to an
// absolute folder, and one plain file name inside it. No command processor is
// involved; the archive is written and read in this process.
//
// The backup holds the file lock of every table while it packs, so no
// workstation writes half of a change into it, and releases them before it
// says how it went; the new archive replaces the old one only once it is
// complete. The restore asks first, naming the archive's date and what it
// replaces; it then needs every table for itself (no other workstation may
// have one open), restores only plain file names of the tables' kinds (never
// settings), through a journal that lets the next start finish or undo a
// restore broken off half-way, and rebuilds every index, which the archive
// does not hold. Success is reported only when it happened, and no message
// waits for a person while a table is held.
#pragma once

#include <string>

#include "platform/outside/archive_location.h"
#include "platform/runtime/settings.h"

namespace corvenzia {

// "BACKUP" or "RESTORE" (compared with the runtime's "=", so a text that
// begins with one of them counts as it); any other text, lower case
// included, does nothing. The restore is for users of level 1.
void SYS_BACKUP(const std::string& ACTION);

// At start, before anything reads a table: a restore that was broken off
// half-way (its journal is in the working folder) is finished, or rolled back
// when it cannot be, under the lock of every table, and the person told
// which. False when another workstation holds a table meanwhile: the program
// must not go on with tables of two dates.
bool finishInterruptedRestore();

// The drive letters' folders from the settings: drive.a = /abs/path ...
DriveFolders settingsDriveFolders(const Settings& settings);

// What the user reads.
extern const char* const kBackupDoneMessage;     // "Salvataggio effettuato con successo!"
extern const char* const kBackupFailedMessage;   // "Attenzione!!! Salvataggio non effettuato."
extern const char* const kRestoreDoneMessage;    // "Ripristino effettuato con successo!"
extern const char* const kRestoreFailedMessage;  // "Attenzione!!! Ripristino non effettuato."
extern const char* const kRestoreIndexMessage;
extern const char* const kRestoreInterrupted;  // first line of what the start says of one   //
                                               // restored, but an index could not be rebuilt

}  // namespace corvenzia
