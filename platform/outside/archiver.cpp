/*
 * Packs the regular files of one folder into a zip archive and restores such an archive into a
 * folder, using libzip. pack opens its inputs, builds the zip in memory, reads it back, writes it
 * under a temporary name and renames that over the archive. unpack judges all entries first, then
 * writes a journal, extracts to fresh names, lets the caller check the extracted files and only
 * then puts them in place; list applies the same name rules without writing. Neither writer
 * touches the final names before its last steps, and failures come back as Italian messages in the
 * result.
 */
#include "platform/outside/archiver.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <map>
#include <system_error>

#include "platform/outside/restore_journal.h"
#include "platform/outside/write_all.h"
#include "platform/runtime/ascii.h"
#include "platform/runtime/system_error_text.h"
#include "platform/runtime/utf8.h"

namespace fs = std::filesystem;

namespace corvenzia {

namespace {

#ifdef ZIP_LENGTH_TO_END
// The length argument that tells zip_source_filep to read up to the end of the file; headers
// without the macro take 0 for the same.
constexpr zip_int64_t kWholeFile = ZIP_LENGTH_TO_END;
#else
constexpr zip_int64_t kWholeFile = 0;
#endif

std::string quoted(const fs::path& path) { return "\"" + escapedBytes(path.string()) + "\""; }

// Italian text of a libzip error, with the system's reason when there is one.
std::string zipErrorText(const zip_error_t* error) {
    const int code = zip_error_code_zip(error);
    const int sys = zip_error_code_system(error);
    std::string text;
    switch (code) {
        case ZIP_ER_NOZIP:
            return "non è un archivio zip";
        case ZIP_ER_INCONS:
            return "l'archivio è danneggiato";
        case ZIP_ER_CRC:
            return "il controllo dei dati non corrisponde (archivio danneggiato)";
        case ZIP_ER_EOF:
            return "l'archivio è troncato";
        case ZIP_ER_MULTIDISK:
            return "gli archivi su più dischi non sono gestiti";
        case ZIP_ER_COMPNOTSUPP:
            return "metodo di compressione non gestito";
        case ZIP_ER_ENCRNOTSUPP:
        case ZIP_ER_NOPASSWD:
        case ZIP_ER_WRONGPASSWD:
            return "l'archivio è cifrato";
        case ZIP_ER_MEMORY:
            return "memoria insufficiente";
        case ZIP_ER_ZLIB:
            return "errore di compressione";
        case ZIP_ER_OPEN:
            text = "impossibile aprire il file";
            break;
        case ZIP_ER_READ:
            text = "errore di lettura";
            break;
        case ZIP_ER_WRITE:
            text = "errore di scrittura";
            break;
        case ZIP_ER_SEEK:
        case ZIP_ER_TELL:
            text = "errore di posizionamento nel file";
            break;
        case ZIP_ER_TMPOPEN:
            text = "impossibile creare il file temporaneo";
            break;
        case ZIP_ER_RENAME:
            text = "impossibile rinominare il file temporaneo";
            break;
        case ZIP_ER_CLOSE:
            text = "impossibile chiudere l'archivio";
            break;
        case ZIP_ER_REMOVE:
            text = "impossibile cancellare il file";
            break;
        case ZIP_ER_EXISTS:
            text = "il file esiste già";
            break;
        case ZIP_ER_NOENT:
            text = "file inesistente";
            break;
        default:
            text = "errore dell'archivio " + std::to_string(code);
            break;
    }
    // Reached only by the cases above that break; those that return are complete in themselves.
    // The system code is an errno only for type ZIP_ET_SYS: for a zlib error it is zlib's own
    // number, which systemErrorText would misread.
    if (sys != 0 && zip_error_system_type(error) == ZIP_ET_SYS) {
        text += " (" + systemErrorText(sys) + ")";
    }
    return text;
}

std::string zipErrorText(zip_t* za) { return zipErrorText(zip_get_error(za)); }

std::string zipErrorText(int code) {
    // zip_open reports a bare number, so it is wrapped in a zip_error_t to share the texts above.
    // The text is taken before zip_error_fini releases the error.
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    std::string text = zipErrorText(&error);
    zip_error_fini(&error);
    return text;
}

// Forces a file or folder to disk, so that a rename that follows cannot
// publish data the disk does not hold yet.
bool syncPath(const fs::path& path, bool folder) {
    // Read-only access is enough for fsync. Syncing a folder puts its names on disk, which is what
    // makes a rename inside it last.
    const int fd = ::open(path.c_str(), (folder ? O_RDONLY | O_DIRECTORY : O_RDONLY) | O_CLOEXEC);
    if (fd < 0) return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

fs::path folderOf(const fs::path& file) {
    // A bare "a.zip" has an empty parent path, which names no folder; "." stands for the current
    // one.
    return file.has_parent_path() ? file.parent_path() : fs::path(".");
}

// Compares the files themselves, not their spelling, so another path or a hard link to the same
// file counts as equal. If the comparison fails, for instance because one does not exist, the
// answer is false.
bool sameFile(const fs::path& a, const fs::path& b) {
    std::error_code ec;
    return fs::equivalent(a, b, ec) && !ec;
}

// A fresh hidden name beside `archive`: the new archive is built there,
// created only if nothing has that name, and renamed over the old one once
// complete.
fs::path temporaryArchiveName(const fs::path& archive) {
    // The name must be in the archive's own folder, since rename works only within one file
    // system.
    return folderOf(archive) / freshRestoreName(archive.filename().string(), "nuovo");
}

// Why an archive entry may not be restored, or empty when it may.
std::string entryRejection(zip_t* za, zip_uint64_t index, std::string_view name,
                           std::string_view patterns) {
    // entryNameProblem would refuse these names too, for their separator or colon; testing them
    // first gives the more exact reason, "percorso assoluto" rather than "contiene una cartella".
    if (!name.empty() && (name.front() == '/' || name.front() == '\\')) return "percorso assoluto";
    if (name.size() >= 2 && name[1] == ':' &&
        ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z'))) {
        return "contiene un'unità disco";
    }
    if (std::string problem = entryNameProblem(name); !problem.empty()) return problem;

    zip_uint8_t system = 0;
    zip_uint32_t attributes = 0;
    if (zip_file_get_external_attributes(za, index, 0, &system, &attributes) == 0) {
        if (system == ZIP_OPSYS_UNIX) {
            // Unix zip tools keep the file mode in the upper 16 bits. A type of 0 means none was
            // recorded, and such an entry passes as an ordinary file.
            const mode_t type = (attributes >> 16) & S_IFMT;
            if (type == S_IFLNK) return "collegamento simbolico";
            if (type != 0 && type != S_IFREG) return "non è un file normale";
        }
        // 0x10 is the DOS attribute bit for a directory.
        if (system == ZIP_OPSYS_DOS && (attributes & 0x10) != 0) return "è una cartella";
    }
    // Comes last so that a malformed name or a link is reported as such rather than as a file of
    // the wrong kind. An empty pattern list matches nothing and so leaves every entry out.
    if (!matchesAnyPattern(patterns, name)) return "non è un file di dati da ripristinare";
    return {};
}

// Copies one entry into a new file, never more bytes than the archive
// declares for it; the file is private while it is written and takes `mode`
// (and `group`, where this user may give it) once whole. Empty on success,
// else the Italian reason.
std::string extractEntry(zip_t* za, zip_uint64_t index, const fs::path& target, mode_t mode,
                         gid_t group) {
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_stat_index(za, index, 0, &stat) != 0) return zipErrorText(za);

    zip_file_t* in = zip_fopen_index(za, index, 0);
    if (in == nullptr) return zipErrorText(za);
    const int out =
        ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (out < 0) {
        // Saved at once, because zip_fclose may change errno.
        const int err = errno;
        zip_fclose(in);
        return systemErrorText(err);
    }

    std::string problem;
    zip_uint64_t total = 0;
    std::vector<char> buffer(1 << 16);
    for (;;) {
        const zip_int64_t got = zip_fread(in, buffer.data(), buffer.size());
        if (got < 0) {
            problem = zipErrorText(zip_file_get_error(in));
            break;
        }
        if (got == 0) break;
        total += static_cast<zip_uint64_t>(got);
        // Tested before the block is written: for an entry declared as 100 bytes, the read that
        // brings the total past 100 ends the copy with that block unwritten. Too few bytes are
        // caught after the loop.
        if ((stat.valid & ZIP_STAT_SIZE) && total > stat.size) {
            problem = "l'archivio è danneggiato";
            break;
        }
        if (const int err = writeAll(out, buffer.data(), static_cast<size_t>(got)); err != 0) {
            problem = systemErrorText(err);
            break;
        }
    }
    zip_fclose(in);
    if (problem.empty() && (stat.valid & ZIP_STAT_SIZE) && total != stat.size) {
        problem = "l'archivio è troncato";
    }
    // The group changes while the file is still 0600, so once the change succeeds the mode's group
    // bits open it to the intended group only. A group of -1 means leave it alone.
    if (problem.empty() && group != static_cast<gid_t>(-1)) {
        // Another group than this user's own may be refused: the mode still holds.
        [[maybe_unused]] const int ignored = ::fchown(out, static_cast<uid_t>(-1), group);
    }
    if (problem.empty() && ::fchmod(out, mode) != 0) problem = systemErrorText(errno);
    // Each step runs only if the ones before it succeeded, except close, which must run to release
    // the descriptor. A failed extraction leaves its partial file behind: clearing up is left to
    // unpack, which answers with giveUp.
    if (problem.empty() && ::fsync(out) != 0) problem = systemErrorText(errno);
    if (::close(out) != 0 && problem.empty()) problem = systemErrorText(errno);
    return problem;
}

// The mode a table gets when the program creates one: everyone's read and
// write, less the process's mask.
mode_t createdFileMode() {
    // umask can be read only by setting it, so it is put to 0 and straight back; the mask belongs
    // to the whole process. With a mask of 022 the result is 0644.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

// "1,5 MB" for the messages.
std::string sizeText(std::uint64_t bytes) {
    // Counts in units of 1,048,576 bytes, so 1,572,864 bytes give "1.5 MB"; the loop below then
    // puts in the Italian decimal comma.
    const double mb = static_cast<double>(bytes) / (1024.0 * 1024.0);
    char text[64];
    std::snprintf(text, sizeof text, "%.1f MB", mb);
    std::string s = text;
    for (char& c : s)
        if (c == '.') c = ',';
    return s;
}

// Why an entry breaks the rules' bounds, from what the archive declares of
// it; empty when it keeps them. `bytes` takes its size.
std::string boundsProblem(zip_t* za, zip_uint64_t index, const UnpackRules& rules,
                          std::uint64_t& bytes) {
    zip_stat_t st;
    zip_stat_init(&st);
    // Without both declared sizes neither the limit nor the ratio can be judged, so the entry is
    // refused. extractEntry later holds the data to the size accepted here.
    if (zip_stat_index(za, index, 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE) ||
        !(st.valid & ZIP_STAT_COMP_SIZE))
        return "l'archivio non ne dichiara la dimensione";
    bytes = st.size;
    if (st.size > rules.maxEntryBytes)
        return "sarebbe di " + sizeText(st.size) + ", più di quanto una tabella possa essere (" +
               sizeText(rules.maxEntryBytes) + ")";
    // Small entries skip the ratio test, as short repetitive data may shrink greatly. The division
    // is whole-number: with a maxRatio of 100, an entry of 1,000 compressed bytes may declare up
    // to 100,999. The max keeps a compressed size of 0 from dividing by zero.
    if (st.size > rules.ratioFreeBytes &&
        st.size / std::max<zip_uint64_t>(st.comp_size, 1) > rules.maxRatio)
        return "si espanderebbe da " + sizeText(st.comp_size) + " a " + sizeText(st.size) +
               ": non è un salvataggio di questo programma";
    return {};
}

// Drops the handle without writing on every way out. After a successful zip_close the handle is
// gone, so pack sets za to null; after a failed one it still exists and is discarded here.
struct ZipCloser {
    zip_t* za;
    ~ZipCloser() {
        if (za != nullptr) zip_discard(za);
    }
};

// A function static, so it exists on first use whatever the order of initialisation. pack calls
// the hook, when one is set, after listing the names and before opening the files.
std::function<void()>& packListedHook() {
    static std::function<void()> hook;
    return hook;
}

}  // namespace

void setPackListedHook(std::function<void()> hook) { packListedHook() = std::move(hook); }

// Only blanks separate: "*.dbf  *.cdx" gives two patterns, and runs of blanks or blanks at either
// end give no empty ones. A tab stays part of a pattern.
std::vector<std::string> splitPatterns(std::string_view patterns) {
    std::vector<std::string> out;
    size_t at = 0;
    while (at < patterns.size()) {
        while (at < patterns.size() && patterns[at] == ' ') ++at;
        size_t end = at;
        while (end < patterns.size() && patterns[end] != ' ') ++end;
        if (end > at) out.emplace_back(patterns.substr(at, end - at));
        at = end;
    }
    return out;
}

bool globMatches(std::string_view pattern, std::string_view name) {
    // Greedy matching with one backtrack point: the last '*' seen.
    size_t p = 0, n = 0, starP = std::string_view::npos, starN = 0;
    while (n < name.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            starP = p++;
            starN = n;
        } else if (p < pattern.size() &&
                   (pattern[p] == '?' || upperAscii(pattern[p]) == upperAscii(name[n]))) {
            ++p;
            ++n;
        } else if (starP != std::string_view::npos) {
            // On a mismatch the last star takes one byte more and matching resumes just after it.
            // For "*.dbf" against "a.b.dbf" the star grows from nothing to "a.b", after which
            // ".dbf" fits. Earlier stars need no second try: whatever they could give up, the
            // later star can absorb.
            p = starP + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    // The name is used up and trailing stars have been skipped, so any pattern left over means no
    // match: "a*" matches "a", "a?" does not.
    return p == pattern.size();
}

bool matchesAnyPattern(std::string_view patterns, std::string_view name) {
    const auto list = splitPatterns(patterns);
    return std::any_of(list.begin(), list.end(),
                       [&](const std::string& pattern) { return globMatches(pattern, name); });
}

// The rules for the form of an entry's name, shared by both directions: pack skips files that
// break them, so it does not write an entry that unpack would refuse for its name. The limit
// counts bytes, not characters.
std::string entryNameProblem(std::string_view name) {
    if (name.empty()) return "nome vuoto";
    if (name.size() > 255) return "nome troppo lungo";
    if (name.find("..") != std::string_view::npos) return "contiene \"..\"";
    if (name.find('/') != std::string_view::npos || name.find('\\') != std::string_view::npos) {
        return "contiene una cartella";
    }
    if (name == ".") return "nome non valido";
    if (name.find(':') != std::string_view::npos) return "contiene un'unità disco";
    for (const char c : name) {
        // The cast keeps UTF-8 bytes from 0x80 up from counting as control characters where char
        // is signed.
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F) return "contiene caratteri di controllo";
    }
    return {};
}

ArchiveResult Archiver::pack(const fs::path& folder, const fs::path& archive,
                             std::string_view patterns) {
    ArchiveResult result;
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) {
        result.message = "La cartella da salvare non esiste: " + quoted(folder) + ".";
        return result;
    }
    const fs::path archiveFolder = folderOf(archive);
    if (!fs::is_directory(archiveFolder, ec)) {
        result.message = "La cartella dell'archivio non esiste: " + quoted(archiveFolder) + ".";
        return result;
    }
    if (fs::is_directory(archive, ec)) {
        result.message = "Al posto dell'archivio c'è una cartella: " + quoted(archive) + ".";
        return result;
    }

    // The files to save, listed before anything is created beside them.
    std::vector<std::string> names;
    // The error_code forms do not throw; an error ends the loop and is reported after it, so a
    // partly read folder does not become an archive that looks complete.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code statError;
        // is_regular_file follows links, so a link to a regular file needs its own test to be left
        // out.
        if (!it->is_regular_file(statError) || it->is_symlink(statError)) continue;
        const std::string name = it->path().filename().string();
        if (!entryNameProblem(name).empty() || !matchesAnyPattern(patterns, name)) continue;
        // The archive may live in the folder being saved and fit the patterns; the previous one
        // must not be packed into its successor.
        if (sameFile(it->path(), archive)) continue;
        names.push_back(name);
    }
    if (ec) {
        result.message = "Impossibile leggere la cartella " + quoted(folder) + ": " +
                         systemErrorText(ec.value()) + ".";
        return result;
    }
    if (names.empty()) {
        result.message = "Nella cartella " + quoted(folder) + " non ci sono file da salvare.";
        return result;
    }
    // A directory is listed in no set order; sorting gives the same files the same order in the
    // archive.
    std::sort(names.begin(), names.end());

    if (packListedHook()) packListedHook()();

    // Each file is opened here, never through a link, and must be a regular
    // file: libzip reads what these descriptors hold, whatever the names
    // become meanwhile.
    std::vector<FILE*> inputs;
    // Closes the inputs on every return. A slot is set to null once libzip has taken its file, so
    // none is closed twice.
    struct InputsCloser {
        std::vector<FILE*>& files;
        ~InputsCloser() {
            for (FILE* f : files)
                if (f != nullptr) std::fclose(f);
        }
    } inputsCloser{inputs};
    for (const std::string& name : names) {
        const fs::path file = folder / name;
        // O_NOFOLLOW makes a link fail with ELOOP, which gets its own message below. O_NONBLOCK
        // keeps the open from waiting on a pipe that took the file's place; fstat then refuses it.
        const int fd = ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) {
            const int err = errno;
            result.message =
                "Impossibile leggere il file " + quoted(file) + ": " +
                (err == ELOOP ? std::string("è un collegamento simbolico") : systemErrorText(err)) +
                ".";
            return result;
        }
        struct stat st {};
        if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
            ::close(fd);
            result.message =
                "Impossibile leggere il file " + quoted(file) + ": non è un file normale.";
            return result;
        }
        // From here fclose also closes fd; only when fdopen fails must it be closed separately.
        FILE* f = ::fdopen(fd, "rb");
        if (f == nullptr) {
            const int err = errno;
            ::close(fd);
            result.message =
                "Impossibile leggere il file " + quoted(file) + ": " + systemErrorText(err) + ".";
            return result;
        }
        inputs.push_back(f);
    }

    const fs::path temporary = temporaryArchiveName(archive);
    int out = -1;
    // The temporary file is removed only while `out` is open, which means this call created it. If
    // the exclusive open failed, the name may belong to something else and is left alone. The list
    // of files is emptied so that a failed result claims none.
    const auto fail = [&](std::string message) {
        if (out >= 0) {
            ::close(out);
            out = -1;
            ::unlink(temporary.c_str());
        }
        result.message =
            "Impossibile scrivere l'archivio " + quoted(archive) + ": " + message + ".";
        result.files.clear();
        return result;
    };

    // The archive holds every table, the users' password hashes included:
    // it is readable by its owner alone, and created only where nothing is.
    out = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (out < 0) return fail(systemErrorText(errno));

    // libzip builds the archive in memory and this process writes it to the
    // file it created.
    zip_error_t error;
    zip_error_init(&error);
    // With no data given, this is an empty memory buffer that libzip fills when the archive is
    // closed.
    zip_source_t* built = zip_source_buffer_create(nullptr, 0, 0, &error);
    if (built == nullptr) {
        const std::string text = zipErrorText(&error);
        zip_error_fini(&error);
        return fail(text);
    }
    // Holds this function's own reference to the buffer. It is declared before the ZipCloser and
    // so destroyed after it, once the archive has let go of its reference.
    struct SourceFreer {
        zip_source_t* src;
        ~SourceFreer() { zip_source_free(src); }
    } builtFreer{built};
    zip_t* za = zip_open_from_source(built, ZIP_TRUNCATE, &error);
    if (za == nullptr) {
        const std::string text = zipErrorText(&error);
        zip_error_fini(&error);
        return fail(text);
    }
    zip_error_fini(&error);
    zip_source_keep(built);  // zip_open_from_source took it over: it stays for the reading below
    ZipCloser closer{za};
    for (size_t i = 0; i < names.size(); ++i) {
        const std::string& name = names[i];
        zip_source_t* source = zip_source_filep(za, inputs[i], 0, kWholeFile);
        if (source == nullptr) return fail("impossibile leggere " + name);
        inputs[i] = nullptr;  // the source closes it
        const zip_int64_t index = zip_file_add(za, name.c_str(), source, ZIP_FL_ENC_GUESS);
        // zip_file_add takes over the source only when it succeeds; on failure it must be freed
        // here, which also closes the file it holds.
        if (index < 0) {
            zip_source_free(source);
            return fail(zipErrorText(za));
        }
        // Records a regular file with mode 0644 in the upper 16 bits, where entryRejection looks
        // for the type on restore.
        zip_file_set_external_attributes(za, static_cast<zip_uint64_t>(index), 0, ZIP_OPSYS_UNIX,
                                         static_cast<zip_uint32_t>(S_IFREG | 0644) << 16);
        result.files.push_back(name);
    }
    // Closing is where libzip reads the files and builds the archive.
    if (zip_close(za) != 0) return fail(zipErrorText(za));
    closer.za = nullptr;

    // Read the new archive back before it is written out.
    zip_source_keep(built);
    zip_t* check = zip_open_from_source(built, ZIP_RDONLY | ZIP_CHECKCONS, &error);
    // The read-only handle needs a reference of its own, which zip_discard gives back. A failed
    // open does not take it, hence the extra free here.
    if (check == nullptr) {
        zip_source_free(built);
        const std::string text = zipErrorText(&error);
        zip_error_fini(&error);
        return fail(text);
    }
    const zip_int64_t entries = zip_get_num_entries(check, 0);
    zip_discard(check);
    // The consistency check covers the archive's structure; the count shows that no listed file is
    // missing from it.
    if (entries != static_cast<zip_int64_t>(names.size())) {
        return fail("l'archivio scritto non contiene tutti i file");
    }
    if (zip_source_open(built) != 0) return fail(zipErrorText(zip_source_error(built)));
    std::vector<char> buffer(1 << 16);
    std::string problem;
    for (;;) {
        const zip_int64_t got = zip_source_read(built, buffer.data(), buffer.size());
        if (got < 0) {
            problem = zipErrorText(zip_source_error(built));
            break;
        }
        if (got == 0) break;
        if (const int err = writeAll(out, buffer.data(), static_cast<size_t>(got)); err != 0) {
            problem = systemErrorText(err);
            break;
        }
    }
    zip_source_close(built);
    if (!problem.empty()) return fail(problem);
    // The data must be on disk before the rename, or a power cut could leave the archive's name on
    // an incomplete file in place of the old one.
    if (::fsync(out) != 0) return fail(systemErrorText(errno));
    if (::close(out) != 0) {
        out = -1;
        ::unlink(temporary.c_str());
        return fail(systemErrorText(errno));
    }
    out = -1;
    // The rename replaces the old archive in one step: whoever opens that name finds either the
    // old archive or the whole new one.
    if (::rename(temporary.c_str(), archive.c_str()) != 0) {
        const int err = errno;
        ::unlink(temporary.c_str());
        return fail(systemErrorText(err));
    }
    // The result is not looked at: the archive is already in place, and this only helps the rename
    // outlast a power cut.
    syncPath(archiveFolder, true);
    result.ok = true;
    return result;
}

namespace {

// The archive opened for reading, its consistency checked; nullptr with
// `message` saying why not.
zip_t* openForReading(const fs::path& archive, std::string& message) {
    // The caller owns the returned handle; list and unpack each hand it to a ZipCloser.
    int openError = 0;
    zip_t* za = zip_open(archive.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &openError);
    if (za == nullptr)
        message = "Impossibile leggere l'archivio " + quoted(archive) + ": " +
                  zipErrorText(openError) + ".";
    return za;
}

}  // namespace

// Names what unpack would accept by name, type and pattern, without reading any contents.
// rules.check is not asked here, so unpack may still leave out a name listed. An archive with no
// fitting entry gives an empty list with ok set.
ArchiveListing Archiver::list(const fs::path& archive, const UnpackRules& rules) {
    ArchiveListing listing;
    zip_t* za = openForReading(archive, listing.message);
    if (za == nullptr) return listing;
    ZipCloser closer{za};
    std::map<std::string, bool> seen;
    const zip_int64_t count = zip_get_num_entries(za, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        const auto index = static_cast<zip_uint64_t>(i);
        const char* raw = zip_get_name(za, index, ZIP_FL_ENC_GUESS);
        const std::string name = raw != nullptr ? raw : "";
        bool leftOut = false;
        for (const auto& entry : rules.leaveOut)
            if (globMatches(entry.first, name)) leftOut = true;
        if (leftOut || !entryRejection(za, index, name, rules.patterns).empty()) continue;
        // Of names that differ only in case the first is kept, as in unpack.
        if (seen.emplace(upperAscii(name), true).second) listing.names.push_back(name);
    }
    listing.ok = true;
    return listing;
}

ArchiveResult Archiver::unpack(const fs::path& archive, const fs::path& destination,
                               const UnpackRules& rules) {
    const std::string_view patterns = rules.patterns;
    ArchiveResult result;
    std::error_code ec;
    if (!fs::is_regular_file(archive, ec)) {
        result.message = "L'archivio da ripristinare non esiste: " + quoted(archive) + ".";
        return result;
    }
    if (!fs::is_directory(destination, ec)) {
        result.message = "La cartella in cui ripristinare non esiste: " + quoted(destination) + ".";
        return result;
    }

    zip_t* za = openForReading(archive, result.message);
    if (za == nullptr) return result;
    ZipCloser closer{za};

    // Judge every entry before anything is written.
    struct Accepted {
        zip_uint64_t index;
        std::string name;
    };
    std::vector<Accepted> accepted;
    std::map<std::string, bool> seen;  // upper-case names already accepted
    const zip_int64_t count = zip_get_num_entries(za, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        const auto index = static_cast<zip_uint64_t>(i);
        const char* raw = zip_get_name(za, index, ZIP_FL_ENC_GUESS);
        const std::string name = raw != nullptr ? raw : "";
        std::string reason;
        // The caller's own reason comes before the general ones, and the first matching pattern
        // decides. A malformed name is passed over here so that entryRejection reports what is
        // wrong with it.
        for (const auto& [pattern, why] : rules.leaveOut)
            if (reason.empty() && globMatches(pattern, name) && entryNameProblem(name).empty())
                reason = why;
        if (reason.empty()) reason = entryRejection(za, index, name, patterns);
        // "A.DBF" and "a.dbf" would aim at the same file, so the second is refused. An entry
        // already rejected does not reach emplace and so does not block a later good one of the
        // same name.
        if (reason.empty() && !seen.emplace(upperAscii(name), true).second) {
            reason = "nome ripetuto nell'archivio";
        }
        // A rejected entry does not stop the restore; it is noted for the result, and only an
        // archive with nothing left to restore fails.
        if (!reason.empty()) {
            result.rejected.push_back({name, reason});
            continue;
        }
        accepted.push_back({index, name});
    }
    std::string rejectedNote;
    for (const RejectedEntry& entry : result.rejected) {
        rejectedNote += (rejectedNote.empty() ? "" : "; ") +
                        ("\"" + escapedBytes(entry.name) + "\": " + entry.reason);
    }
    if (accepted.empty()) {
        result.message = "L'archivio " + quoted(archive) + " non contiene file da ripristinare.";
        if (!rejectedNote.empty()) result.message += " Voci scartate: " + rejectedNote + ".";
        return result;
    }

    // Each restored file replaces the destination's file of the same name
    // whatever its case, as on the drive-letter systems the backups come from.
    std::map<std::string, std::string> existing;
    for (fs::directory_iterator it(destination, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        const std::string key = upperAscii(name);
        existing.emplace(key, name);
    }
    std::vector<std::string> targets;
    for (const Accepted& entry : accepted) {
        const auto found = existing.find(upperAscii(entry.name));
        // An exact name wins over one that differs in case. With only "CLIENTI.DBF" in the folder,
        // an entry "clienti.dbf" takes that name; with both present it replaces "clienti.dbf".
        // symlink_status makes even a dangling link count as present.
        const bool exact = fs::exists(fs::symlink_status(destination / entry.name, ec));
        const std::string target = !exact && found != existing.end() ? found->second : entry.name;
        const auto status = fs::symlink_status(destination / target, ec);
        if (fs::exists(status) && !fs::is_regular_file(status) && !fs::is_symlink(status)) {
            result.message = "Impossibile ripristinare " + quoted(destination / target) +
                             ": al suo posto c'è qualcosa che non è un file.";
            return result;
        }
        targets.push_back(target);
    }

    // Bounds, from what the archive declares, before anything is written: each
    // entry, then the new files against the free space of the disk (what
    // they replace is kept by a second name, not copied).
    std::uint64_t needed = 0;
    // One entry out of bounds refuses the whole restore, unlike an entry rejected by name.
    for (size_t i = 0; i < accepted.size(); ++i) {
        std::uint64_t bytes = 0;
        const std::string problem = boundsProblem(za, accepted[i].index, rules, bytes);
        if (!problem.empty()) {
            result.message = "\"" + escapedBytes(accepted[i].name) + "\" " + problem +
                             ". Nessun file è stato ripristinato.";
            return result;
        }
        needed += bytes;
    }
    // f_bavail counts the blocks open to ordinary users, in units of f_frsize: 1,000 blocks of
    // 4,096 bytes make 4,096,000 bytes. If the call fails the test is skipped, and a full disk
    // then shows up as a write error during extraction.
    struct statvfs disk {};
    if (::statvfs(destination.c_str(), &disk) == 0 &&
        needed > static_cast<std::uint64_t>(disk.f_bavail) * disk.f_frsize) {
        result.message = "Spazio su disco insufficiente per il ripristino (servono " +
                         sizeText(needed) + "). Nessun file è stato ripristinato.";
        return result;
    }
    // The journal present is what the next start needs to finish or undo the earlier restore, so
    // no new one begins over it.
    if (restoreJournalPresent(destination)) {
        result.message =
            std::string("Nella cartella c'è il giornale di un ripristino non concluso (") +
            kRestoreJournalName +
            "): riavviare il programma, che lo completa o lo annulla, e riprovare.";
        return result;
    }

    // The journal first: a restore broken off from here on is finished or
    // undone at the next start.
    RestoreJournal journal;
    journal.archiveDate = rules.archiveDate;
    const mode_t newMode = createdFileMode();
    // The access each extracted file is to get. shapes, targets and journal.files run parallel to
    // accepted until the check loop below, which may shorten journal.files.
    struct Shape {
        mode_t mode;
        gid_t group;
    };
    std::vector<Shape> shapes;
    for (size_t i = 0; i < accepted.size(); ++i) {
        RestoreFile f;
        f.target = targets[i];
        f.fresh = freshRestoreName(targets[i], "nuovo");
        f.kept = freshRestoreName(targets[i], "vecchio");
        struct stat st {};
        // lstat looks at the name itself, so a link does not count as a regular file being
        // replaced.
        f.replaces = ::lstat((destination / targets[i]).c_str(), &st) == 0 && S_ISREG(st.st_mode);
        // A restored file keeps the access of the file it replaces.
        shapes.push_back(f.replaces ? Shape{static_cast<mode_t>(st.st_mode & 0777), st.st_gid}
                                    : Shape{newMode, static_cast<gid_t>(-1)});
        journal.files.push_back(std::move(f));
    }
    // For failures once the journal is written and before any file is placed. The rollback comes
    // before the journal's removal: if the program stops in between, the next start still finds
    // the journal.
    const auto giveUp = [&](const std::string& message) {
        rollBackRestore(destination, journal);
        removeRestoreJournal(destination);
        result.message = message;
        return result;
    };
    if (std::string problem = writeRestoreJournal(destination, journal); !problem.empty()) {
        removeRestoreJournal(destination);
        result.message = "Impossibile scrivere il giornale del ripristino in " +
                         quoted(destination) + ": " + problem +
                         ". Nessun file è stato ripristinato.";
        return result;
    }

    for (size_t i = 0; i < accepted.size(); ++i) {
        const std::string problem =
            extractEntry(za, accepted[i].index, destination / journal.files[i].fresh,
                         shapes[i].mode, shapes[i].group);
        if (!problem.empty())
            return giveUp("Impossibile estrarre \"" + escapedBytes(accepted[i].name) +
                          "\" dall'archivio " + quoted(archive) + ": " + problem +
                          ". Nessun file è stato ripristinato.");
    }

    // The caller reads every file out of the archive before any is put in place.
    std::vector<RestoreFile> kept;
    for (size_t i = 0; i < accepted.size(); ++i) {
        RestoreFile& f = journal.files[i];
        // The check is optional and sees the extracted file under its fresh name, while the
        // folder's own files are still untouched. Refuse gives up the whole restore; LeaveOut
        // deletes this one file and goes on.
        if (rules.check) {
            const EntryVerdict v = rules.check(accepted[i].name, destination / f.fresh);
            if (v.kind == EntryVerdict::Kind::Refuse)
                return giveUp("\"" + escapedBytes(accepted[i].name) + "\": " + v.reason +
                              ". Nessun file è stato ripristinato.");
            if (v.kind == EntryVerdict::Kind::LeaveOut) {
                result.rejected.push_back({accepted[i].name, v.reason});
                rejectedNote += (rejectedNote.empty() ? "" : "; ") +
                                ("\"" + escapedBytes(accepted[i].name) + "\": " + v.reason);
                ::unlink((destination / f.fresh).c_str());
                continue;
            }
        }
        struct stat st {};
        if (::lstat((destination / f.fresh).c_str(), &st) != 0 || !S_ISREG(st.st_mode))
            return giveUp("Impossibile ripristinare " + f.target +
                          ": il file estratto non si trova più. Nessun file è stato "
                          "ripristinato.");
        // A rename keeps both device and inode, so together they identify the extracted file under
        // its fresh name and its final one alike. They reach the disk with the second writing of
        // the journal.
        f.dev = static_cast<std::uint64_t>(st.st_dev);
        f.ino = static_cast<std::uint64_t>(st.st_ino);
        kept.push_back(f);
    }
    // From here journal.files holds only the entries that passed, and its indexes no longer follow
    // accepted.
    journal.files = std::move(kept);
    if (journal.files.empty())
        return giveUp("L'archivio " + quoted(archive) +
                      " non contiene file da ripristinare. Voci scartate: " + rejectedNote + ".");
    // The fresh names must be on disk before the journal says Placing; otherwise, after a power
    // cut, it could speak of files the folder does not hold.
    syncPath(destination, true);
    journal.stage = RestoreJournal::Stage::Placing;
    if (std::string problem = writeRestoreJournal(destination, journal); !problem.empty()) {
        // No file has been placed yet, so the stage goes back before giveUp passes the journal to
        // rollBackRestore.
        journal.stage = RestoreJournal::Stage::Extracting;
        return giveUp("Impossibile scrivere il giornale del ripristino in " + quoted(destination) +
                      ": " + problem + ". Nessun file è stato ripristinato.");
    }

    // Each file takes its place by one rename.
    if (std::string problem = placeRestoredFiles(destination, journal); !problem.empty()) {
        // An empty answer means everything was put back, and only then may the journal go.
        // Otherwise it stays, as the next start needs it to complete or undo the restore.
        const std::string undo = rollBackRestore(destination, journal);
        if (undo.empty()) {
            removeRestoreJournal(destination);
            result.message = "Impossibile ripristinare " + problem +
                             ". I file della cartella sono stati lasciati come erano.";
        } else {
            result.message = "Impossibile ripristinare " + problem +
                             ". Non è stato possibile rimettere tutti i file come erano (" + undo +
                             "): al prossimo avvio il programma completa o annulla il ripristino.";
        }
        return result;
    }
    // The old files are dropped only after all the new ones are in place, since until then they
    // are the way back. With keepJournal set, the journal is left for the caller to deal with.
    dropKeptFiles(destination, journal);
    if (!rules.keepJournal) removeRestoreJournal(destination);

    result.ok = true;
    // These are the names on disk, so their case may differ from the archive's when an existing
    // file was replaced.
    for (const RestoreFile& f : journal.files) result.files.push_back(f.target);
    // A message alongside ok is a note on entries left out, not an error.
    if (!rejectedNote.empty())
        result.message = "Voci dell'archivio non ripristinate: " + rejectedNote + ".";
    return result;
}

}  // namespace corvenzia
