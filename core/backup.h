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
// workstation writes half of a change into it; the new archive replaces the
// old one only once it is complete. The restore needs every table for itself
// (no other workstation may have one open), unpacks only plain file names of
// the backed-up kinds into the working folder, and rebuilds every index,
// which the archive does not hold. Success is reported only when it happened.
#pragma once

#include <string>

#include "platform/outside/archive_location.h"
#include "platform/runtime/settings.h"

namespace corvenzia {

// "BACKUP" or "RESTORE" (compared with the runtime's "=", so a text that
// begins with one of them counts as it); any other text, lower case
// included, does nothing. The restore is for users of level 1.
void SYS_BACKUP(const std::string& ACTION);

// The drive letters' folders from the settings: drive.a = /abs/path ...
DriveFolders settingsDriveFolders(const Settings& settings);

// What the user reads.
extern const char* const kBackupDoneMessage;     // "Salvataggio effettuato con successo!"
extern const char* const kBackupFailedMessage;   // "Attenzione!!! Salvataggio non effettuato."
extern const char* const kRestoreDoneMessage;    // "Ripristino effettuato con successo!"
extern const char* const kRestoreFailedMessage;  // "Attenzione!!! Ripristino non effettuato."
extern const char* const kRestoreIndexMessage;   // restored, but an index could not be rebuilt

}  // namespace corvenzia
