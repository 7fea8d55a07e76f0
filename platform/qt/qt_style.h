// How the windows' colour strings, fonts, captions and bitmaps become Qt's:
// small table-driven mappers shared by every window of the Qt screen.
#pragma once

#include <QColor>
#include <QFont>
#include <QPixmap>
#include <QString>
#include <optional>
#include <string>

namespace corvenzia {

// One colour string: "B+/G" (text-mode letters, "+" bright, "*" bright
// background), "[0-0-0]/[255-255-0]" (RGB triples), or a mix of the two. A side
// that is missing or cannot be read stays empty, so the caller keeps its own.
struct ColourPair {
    std::optional<QColor> foreground;
    std::optional<QColor> background;
};

ColourPair parseColour(const std::string& spec);
// One side of a colour string: "GR+", "B*", "N", "[255-255-0]".
std::optional<QColor> parseColourSide(const std::string& side);

// A font as the windows give it: "9.Tahoma", "14.ARIAL BOLD", "8".
struct FontSpec {
    int points = 0;
    QString face;  // "" when only the size is given
    bool bold = false;
    bool italic = false;
    bool underline = false;
};

// Empty when the text is empty or does not start with a size.
std::optional<FontSpec> parseFont(const std::string& spec);
// The installed family that stands in for a face: the face itself when it is
// installed, else the first installed of its look-alikes, else the system's
// general font. Case is ignored.
QString resolveFontFamily(const QString& face);
// The window positions are pixels of a 96-dpi screen, so the fonts are sized in
// the same pixels: 9 points are 12 pixels whatever the display's density.
int pixelsForPoints(int points);
// The Qt font for a parsed font name; `base` gives what the name leaves out.
QFont fontFor(const FontSpec& spec, const QFont& base);
// The font a control or window without a font of its own uses ("8.MS Sans Serif").
QFont defaultWindowFont();

// "Se^rvizio" becomes "Se&rvizio" ("&" itself doubled), Qt's hot-key mark.
QString qtCaption(const std::string& caption);

// A file of `folder` named `name` whatever the case of either ("z_ok.bmp" finds
// "Z_OK.BMP"); "" when there is none. A name with a folder part is refused:
// bitmaps are read from the working folder only.
QString findFileNoCase(const QString& folder, const QString& name);
// The bitmap, or a null pixmap when it is missing or unreadable.
QPixmap loadBitmap(const QString& folder, const std::string& name);

}  // namespace corvenzia
