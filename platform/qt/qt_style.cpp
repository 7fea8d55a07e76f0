/*
 * Turns the text forms of colours, fonts, captions and bitmap names into Qt values. The functions
 * keep no state between calls: they work from their arguments, the constant tables and, for fonts
 * and files, what is installed or on disk. A colour string is cut at its slash, and each side is
 * read as palette letters or as a bracketed triple. A font string is first parsed into a FontSpec,
 * which fontFor then lays over a base font after resolving the face. Colours, fonts and files that
 * cannot be read come back empty or null.
 */
#include "platform/qt/qt_style.h"

#include <QDir>
#include <QFileInfo>
#include <QFontDatabase>
#include <QStringList>
#include <cctype>
#include <cmath>

namespace corvenzia {

namespace {

// The sixteen colours of the text-mode palette, indexed by the colour's bits
// (blue 1, green 2, red 4) plus 8 when bright.
const QRgb kPalette[16] = {
    qRgb(0, 0, 0),        // N   black
    qRgb(0, 0, 128),      // B   blue
    qRgb(0, 128, 0),      // G   green
    qRgb(0, 128, 128),    // BG  cyan
    qRgb(128, 0, 0),      // R   red
    qRgb(128, 0, 128),    // RB  magenta
    qRgb(128, 128, 0),    // GR  brown
    qRgb(192, 192, 192),  // W   light grey
    qRgb(128, 128, 128),  // N+  dark grey
    qRgb(0, 0, 255),      // B+  bright blue
    qRgb(0, 255, 0),      // G+  bright green
    qRgb(0, 255, 255),    // BG+ bright cyan
    qRgb(255, 0, 0),      // R+  bright red
    qRgb(255, 0, 255),    // RB+ bright magenta
    qRgb(255, 255, 0),    // GR+ yellow
    qRgb(255, 255, 255),  // W+  white
};

struct ColourLetter {
    char letter;
    int bits;
};

// The bits are ORed together, so the order of letters in a string does not matter. N adds no bits
// but still counts as a letter, which is what makes "N" black.
const ColourLetter kLetters[] = {{'N', 0}, {'B', 1}, {'G', 2}, {'R', 4}, {'W', 7}};

std::string trimmed(const std::string& s) {
    auto b = s.find_first_not_of(" \t");
    if (b == std::string::npos) return {};
    auto e = s.find_last_not_of(" \t");
    return s.substr(b, e - b + 1);
}

std::optional<QColor> rgbTriple(const std::string& side) {
    // "[r-g-b]", each part 0..255.
    if (side.size() < 7 || side.front() != '[' || side.back() != ']') return std::nullopt;
    // The minus sign is the separator, so "[-1-0-0]" splits into four parts and is refused by the
    // count. An empty part fails in toInt.
    QStringList parts = QString::fromStdString(side.substr(1, side.size() - 2)).split('-');
    if (parts.size() != 3) return std::nullopt;
    int rgb[3];
    for (int i = 0; i < 3; ++i) {
        bool ok = false;
        rgb[i] = parts[i].trimmed().toInt(&ok);
        if (!ok || rgb[i] < 0 || rgb[i] > 255) return std::nullopt;
    }
    return QColor(rgb[0], rgb[1], rgb[2]);
}

// Faces the windows name and the installed families that look like them.
struct FaceFallback {
    const char* face;
    // Order matters: the first family found installed is used.
    QStringList families;
};

const FaceFallback kFaceFallbacks[] = {
    {"tahoma", {"Tahoma", "Verdana", "DejaVu Sans", "Liberation Sans", "Noto Sans"}},
    {"arial", {"Arial", "Liberation Sans", "Arimo", "Helvetica", "DejaVu Sans", "Noto Sans"}},
    {"ms sans serif",
     {"MS Sans Serif", "Microsoft Sans Serif", "Tahoma", "DejaVu Sans", "Liberation Sans"}},
    {"verdana", {"Verdana", "DejaVu Sans", "Liberation Sans"}},
    {"times new roman", {"Times New Roman", "Liberation Serif", "Tinos", "DejaVu Serif"}},
    {"courier new", {"Courier New", "Liberation Mono", "Cousine", "DejaVu Sans Mono"}},
};

// Returns the name in the spelling of the installed list, not the one asked for; empty when there
// is no match.
QString installedFamily(const QString& name, const QStringList& installed) {
    for (const QString& f : installed)
        if (f.compare(name, Qt::CaseInsensitive) == 0) return f;
    return {};
}

}  // namespace

// "GR+" gives 2 | 4 = 6, plus 8 for bright, so entry 14, yellow. The bits reach 7 at most, which
// keeps the index within the sixteen entries. One unknown character, even a blank between letters,
// makes the whole side unreadable.
std::optional<QColor> parseColourSide(const std::string& raw) {
    std::string side = trimmed(raw);
    if (side.empty()) return std::nullopt;
    if (side.front() == '[') return rgbTriple(side);
    int bits = 0;
    bool bright = false, anyLetter = false;
    for (char c : side) {
        // toupper is undefined for negative values, which a plain char may hold for non-ASCII
        // text.
        char u = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        if (u == '+' || u == '*') {
            bright = true;
            continue;
        }
        const ColourLetter* found = nullptr;
        for (const auto& l : kLetters)
            if (l.letter == u) found = &l;
        if (!found) return std::nullopt;
        bits |= found->bits;
        anyLetter = true;
    }
    // A "+" or "*" alone names no colour.
    if (!anyLetter) return std::nullopt;
    return QColor::fromRgb(kPalette[bits + (bright ? 8 : 0)]);
}

ColourPair parseColour(const std::string& spec) {
    ColourPair pair;
    auto slash = spec.find('/');
    // Without a slash, find gives npos and substr takes the whole string, so only the foreground
    // is set.
    pair.foreground = parseColourSide(spec.substr(0, slash));
    if (slash != std::string::npos) pair.background = parseColourSide(spec.substr(slash + 1));
    return pair;
}

// "14.ARIAL BOLD" gives 14 points, bold, face "ARIAL". Style words are taken out wherever they
// stand after the dot, and the remaining words are joined by single blanks.
std::optional<FontSpec> parseFont(const std::string& spec) {
    QString text = QString::fromStdString(spec).trimmed();
    if (text.isEmpty()) return std::nullopt;
    int dot = text.indexOf('.');
    bool ok = false;
    FontSpec f;
    f.points = (dot < 0 ? text : text.left(dot)).trimmed().toInt(&ok);
    if (!ok || f.points <= 0) return std::nullopt;
    if (dot < 0) return f;
    QStringList name;
    for (const QString& word : text.mid(dot + 1).split(' ', Qt::SkipEmptyParts)) {
        QString w = word.toUpper();
        if (w == "BOLD")
            f.bold = true;
        else if (w == "ITALIC")
            f.italic = true;
        else if (w == "UNDERLINE")
            f.underline = true;
        else
            name << word;
    }
    f.face = name.join(' ');
    return f;
}

QString resolveFontFamily(const QString& face) {
    const QStringList installed = QFontDatabase::families();
    if (!face.isEmpty()) {
        QString exact = installedFamily(face, installed);
        if (!exact.isEmpty()) return exact;
        // A face that is not in the table, or whose look-alikes are all absent, falls through to
        // the system's general font, as an empty face does.
        for (const auto& fb : kFaceFallbacks) {
            if (face.compare(QLatin1String(fb.face), Qt::CaseInsensitive) != 0) continue;
            for (const QString& candidate : fb.families) {
                QString found = installedFamily(candidate, installed);
                if (!found.isEmpty()) return found;
            }
        }
    }
    return QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
}

// Rounds to the nearest pixel: 8 points are 10.67, so 11.
int pixelsForPoints(int points) { return static_cast<int>(std::lround(points * 96.0 / 72.0)); }

QFont fontFor(const FontSpec& spec, const QFont& base) {
    QFont font = base;
    if (!spec.face.isEmpty()) font.setFamily(resolveFontFamily(spec.face));
    // A bare "1" (the registrations browse's compound font name) names a font
    // slot, not a size anyone could read: sizes below 6 points keep the base size.
    if (spec.points >= 6) font.setPixelSize(pixelsForPoints(spec.points));
    // The three styles are set even when false, so a bold or italic base does not carry over into
    // the result.
    font.setBold(spec.bold);
    font.setItalic(spec.italic);
    font.setUnderline(spec.underline);
    return font;
}

QFont defaultWindowFont() {
    FontSpec spec;
    spec.points = 8;
    spec.face = "MS Sans Serif";
    QFont base;
    return fontFor(spec, base);
}

// Only the first "^" becomes the mark; later ones stay as text. "A^B^C & D" becomes "A&B^C && D".
QString qtCaption(const std::string& caption) {
    QString out;
    bool marked = false;
    for (QChar c : QString::fromStdString(caption)) {
        if (c == '&') {
            out += "&&";
        } else if (c == '^' && !marked) {
            out += '&';
            marked = true;
        } else {
            out += c;
        }
    }
    return out;
}

QString findFileNoCase(const QString& folder, const QString& name) {
    if (name.isEmpty() || name.contains('/') || name.contains('\\') || name == "." || name == "..")
        return {};
    QDir dir(folder.isEmpty() ? QDir::currentPath() : folder);
    // The exact spelling is tried first, which spares listing the folder and prefers it over names
    // differing only in case.
    QString direct = dir.filePath(name);
    if (QFileInfo(direct).isFile()) return direct;
    for (const QString& entry : dir.entryList(QDir::Files))
        if (entry.compare(name, Qt::CaseInsensitive) == 0) return dir.filePath(entry);
    return {};
}

QPixmap loadBitmap(const QString& folder, const std::string& name) {
    // An empty or blank name finds no file, so a control without a bitmap gets a null pixmap.
    QString path = findFileNoCase(folder, QString::fromStdString(name).trimmed());
    if (path.isEmpty()) return {};
    QPixmap pixmap;
    if (!pixmap.load(path)) return {};
    return pixmap;
}

}  // namespace corvenzia
