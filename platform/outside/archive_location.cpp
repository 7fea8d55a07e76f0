/*
 * Turns a stored drive letter and file name into the full path of the archive, or into an Italian
 * sentence saying why that cannot be done. archiveLocation judges the drive first, then the name,
 * then asks the DriveFolders callback for the folder, and stops at the first failure, so a result
 * carries either a path or an error. The checks work on the text and the configured mapping alone:
 * whether the folder exists is not looked at here. Nothing is kept between calls.
 */
#include "platform/outside/archive_location.h"

#include <cstdint>
#include <utility>

#include "platform/runtime/ascii.h"

namespace corvenzia {

namespace {

std::string_view trimRight(std::string_view text) {
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    return text;
}

// An allow-list: an ASCII character not named here, such as a blank or a quote, is refused without
// having to be foreseen.
bool asciiAllowed(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' ||
           c == '_' || c == '-' || c == '+';
}

// Length of the valid UTF-8 sequence for a non-ASCII character at `at`, or 0.
// The character must be printable: C1 controls (U+0080..U+009F) are refused.
size_t utf8Letter(std::string_view text, size_t at) {
    // Plain char may be signed; without the cast, bytes from 0x80 up would be negative and miss
    // every lead range below.
    const auto b = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = b(at);
    size_t length = 0;
    uint32_t cp = 0;
    // 0xC0 and 0xC1 are left out because they could only begin overlong forms of ASCII characters.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        cp = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        cp = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        cp = lead & 0x07;
    } else {
        return 0;
    }
    // Tested before the continuation bytes are read, so a sequence cut off at the end of the name
    // is not read past it.
    if (at + length > text.size()) return 0;
    for (size_t i = 1; i < length; ++i) {
        if ((b(at + i) & 0xC0) != 0x80) return 0;
        // Each continuation byte adds six bits: "è" is C3 A8, so cp starts as 3 and becomes 3 * 64
        // + 0x28 = 0xE8.
        cp = (cp << 6) | (b(at + i) & 0x3F);
    }
    // The smallest code point that needs this length. Below it the form is overlong: E0 80 AF
    // would decode to 0x2F, a '/' that the ASCII checks had not seen.
    const uint32_t minimum = length == 2 ? 0x80 : length == 3 ? 0x800 : 0x10000;
    if (cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    if (cp <= 0x9F || cp == 0xA0 || cp == 0xFEFF || (cp >= 0x2000 && cp <= 0x200F) ||
        (cp >= 0x2028 && cp <= 0x202F)) {
        return 0;  // controls and invisible blanks or direction marks
    }
    return length;
}

std::string describe(unsigned char c) {
    if (c < 0x20 || c == 0x7F) return "un carattere di controllo";
    if (c == ' ') return "uno spazio";
    return std::string("il carattere \"") + static_cast<char>(c) + "\"";
}

}  // namespace

DriveFolders driveFoldersFrom(std::map<char, std::filesystem::path> folders) {
    // The map moves into the returned function, which therefore does not depend on the caller's
    // copy. Lookup is exact, so the keys must be upper case like the letters driveLetter returns.
    return [folders = std::move(folders)](char letter) -> std::optional<std::filesystem::path> {
        const auto found = folders.find(letter);
        if (found == folders.end()) return std::nullopt;
        return found->second;
    };
}

std::string plainFileNameProblem(std::string_view name) {
    if (name.empty()) return "il nome del file è vuoto";
    if (name.size() > kMaxFileNameBytes) {
        return "il nome del file è troppo lungo (al massimo " + std::to_string(kMaxFileNameBytes) +
               " caratteri)";
    }
    if (name.find("..") != std::string_view::npos) return "il nome del file contiene \"..\"";
    if (name.front() == '-') return "il nome del file non può iniziare con \"-\"";
    for (size_t i = 0; i < name.size();) {
        const auto c = static_cast<unsigned char>(name[i]);
        if (c < 0x80) {
            if (c == '/' || c == '\\') return "il nome del file contiene una cartella";
            if (c == ':') return "il nome del file contiene un'unità disco";
            if (!asciiAllowed(c)) return "il nome del file contiene " + describe(c);
            ++i;
            continue;
        }
        const size_t length = utf8Letter(name, i);
        if (length == 0) return "il nome del file contiene un carattere non valido";
        i += length;
    }
    return {};
}

std::optional<char> driveLetter(std::string_view stored) {
    stored = trimRight(stored);
    // The size is taken after trimming: "d  " gives 'D', while "D:" and an empty field give
    // nullopt.
    if (stored.size() != 1) return std::nullopt;
    const char c = upperAscii(stored.front());
    if (c < 'A' || c > 'Z') return std::nullopt;
    return c;
}

ArchiveLocation archiveLocation(std::string_view drive, std::string_view fileName,
                                const DriveFolders& folders) {
    ArchiveLocation result;
    const auto letter = driveLetter(drive);
    if (!letter) {
        result.error = "L'unità \"" + std::string(trimRight(drive)) +
                       "\" indicata per l'archivio di salvataggio non è valida: deve essere una "
                       "sola lettera da A a Z.";
        return result;
    }
    const std::string_view name = trimRight(fileName);
    // Only trailing blanks were dropped: "a.zip  " passes as "a.zip", while a blank at the start
    // or inside is still refused.
    if (const std::string problem = plainFileNameProblem(name); !problem.empty()) {
        result.error = "Il nome dell'archivio di salvataggio non è valido: " + problem + ".";
        return result;
    }
    std::optional<std::filesystem::path> folder;
    // Calling an empty std::function would throw; without a mapping the letter simply counts as
    // not configured.
    if (folders) folder = folders(*letter);
    if (!folder || folder->empty()) {
        result.error = std::string("L'unità ") + *letter +
                       ": non è associata a nessuna cartella nelle impostazioni.";
        return result;
    }
    // A relative folder would depend on the process's current directory.
    if (!folder->is_absolute()) {
        result.error = std::string("La cartella associata all'unità ") + *letter +
                       ": deve essere un percorso completo: " + folder->string();
        return result;
    }
    // The name has no separator or colon by now, so the join adds exactly one step below the
    // folder; an absolute right-hand side would have replaced it.
    result.path = *folder / std::filesystem::path(std::string(name));
    return result;
}

}  // namespace corvenzia
