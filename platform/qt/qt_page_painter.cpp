#include "platform/qt/qt_page_painter.h"

#include <QDir>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QImage>
#include <QPaintDevice>
#include <QPainter>
#include <QPen>
#include <QRawFont>
#include <QStringList>
#include <algorithm>

namespace corvenzia {

namespace {

QFont monospaceFont() {
    QFont font;
    font.setFamilies(
        {"DejaVu Sans Mono", "Liberation Mono", "Courier New", "Courier", "Monospace"});
    font.setStyleHint(QFont::TypeWriter, QFont::PreferOutline);
    font.setFixedPitch(true);
    font.setKerning(false);
    // Unhinted outlines scale linearly, so the fitted size is the size printed.
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

// The face at a size in device units, with the width of one character.
struct Face {
    QRawFont raw;
    double advance = 0;
};

Face faceAt(const QFont& font, double pixels) {
    Face face{QRawFont::fromFont(font), 0};
    face.raw.setPixelSize(pixels);
    QVector<quint32> zero = face.raw.glyphIndexesForString("0");
    if (!zero.isEmpty()) face.advance = face.raw.advancesForGlyphIndexes(zero).value(0).x();
    return face;
}

struct FaceFamily {
    const char* prefix;
    QStringList families;
    QFont::StyleHint hint;
};

const FaceFamily kFaces[] = {
    {"ARIAL", {"Arial", "Liberation Sans", "DejaVu Sans"}, QFont::SansSerif},
    {"HELVETICA", {"Helvetica", "Liberation Sans", "DejaVu Sans"}, QFont::SansSerif},
    {"TAHOMA", {"Tahoma", "DejaVu Sans", "Liberation Sans"}, QFont::SansSerif},
    {"VERDANA", {"Verdana", "DejaVu Sans", "Liberation Sans"}, QFont::SansSerif},
    {"TIMES", {"Times New Roman", "Liberation Serif", "DejaVu Serif"}, QFont::Serif},
    {"COURIER", {"Courier New", "Liberation Mono", "DejaVu Sans Mono"}, QFont::TypeWriter},
};

}  // namespace

QFont qtPrintFont(const PrintFont& spec, const QFont& base) {
    if (spec.empty()) return base;
    QStringList words = QString::fromStdString(spec.face).toUpper().split(' ', Qt::SkipEmptyParts);
    bool bold = base.bold(), italic = false;
    QStringList name;
    for (const QString& w : words) {
        if (w == "BOLD")
            bold = true;
        else if (w == "ITALIC")
            italic = true;
        else
            name << w;
    }
    QString face = name.join(' ');

    QFont font;
    font.setKerning(true);
    font.setHintingPreference(QFont::PreferNoHinting);
    QStringList families{"DejaVu Sans", "Liberation Sans"};
    QFont::StyleHint hint = QFont::SansSerif;
    for (const FaceFamily& f : kFaces) {
        if (face.startsWith(f.prefix)) {
            families = f.families;
            hint = f.hint;
            break;
        }
    }
    if (!face.isEmpty() && !families.contains(face, Qt::CaseInsensitive)) families.prepend(face);
    font.setFamilies(families);
    font.setStyleHint(hint, QFont::PreferOutline);
    font.setBold(bold);
    font.setItalic(italic);
    double points = spec.points > 0 ? spec.points : kDefaultPrintPoints;
    font.setPointSizeF(std::max(base.pointSizeF() * points / kDefaultPrintPoints, 0.1));
    return font;
}

QtPagePainter::QtPagePainter(const PageModel& model, QString imageFolder)
    : model_(model),
      imageFolder_(std::move(imageFolder)),
      columns_(std::max(model.columns(), kMinimumPrintColumns)),
      rows_(std::max(model.rowsPerPage, 1)) {}

double QtPagePainter::cellAspect() const {
    const Face face = faceAt(monospaceFont(), 100);
    const double height = face.raw.ascent() + face.raw.descent();
    return height > 0 && face.advance > 0 ? face.advance / height : 0.6;
}

CellGrid QtPagePainter::fit(const QPaintDevice* device, const QRectF& area) const {
    CellGrid grid;
    grid.area = area;
    grid.columns = columns_;
    grid.rows = rows_;
    grid.cellWidth = area.width() / columns_;
    grid.cellHeight = area.height() / rows_;

    // The width decides the size for wide reports, the height for long pages.
    const QFont mono = monospaceFont();
    const double probe = 100;
    Face face = faceAt(mono, probe);
    double pixels = probe;
    if (face.advance > 0) {
        const double byWidth = probe * grid.cellWidth / face.advance;
        const double byHeight = probe * grid.cellHeight / (face.raw.ascent() + face.raw.descent());
        // Narrower glyphs, down to a limit, before a smaller font.
        if (byWidth < byHeight) grid.condense = std::max(kMinimumCondense, byWidth / byHeight);
        pixels = std::min(byHeight, byWidth / grid.condense);
    }
    pixels = std::max(pixels, 0.1);
    face = faceAt(mono, pixels);
    QFont bold = mono;
    bold.setBold(true);
    Face boldFace = faceAt(bold, pixels);

    grid.pixelSize = pixels;
    grid.plain = face.raw;
    grid.emphasis = boldFace.raw;
    grid.plainAdvance = face.advance * grid.condense;
    grid.emphasisAdvance = boldFace.advance * grid.condense;
    // The same size as a QFont on this device, for what draws through QFont.
    grid.font = mono;
    grid.font.setPointSizeF(pixels * 72.0 / std::max(device->logicalDpiY(), 1));
    grid.bold = grid.font;
    grid.bold.setBold(true);
    grid.baseline =
        face.raw.ascent() + (grid.cellHeight - (face.raw.ascent() + face.raw.descent())) / 2;
    return grid;
}

void QtPagePainter::paintCells(QPainter& painter, const CellGrid& grid,
                               const PrintedText& text) const {
    const QRawFont& raw = text.emphasis ? grid.emphasis : grid.plain;
    const double advance = text.emphasis ? grid.emphasisAdvance : grid.plainAdvance;
    const QPointF origin(grid.x(text.column), grid.y(text.row) + grid.baseline);
    // Each character centred in its own cell: columns line up across rows and
    // calls whatever the face's own advance.
    const double inset = std::max((grid.cellWidth - advance) / 2, 0.0) / grid.condense;
    QVector<quint32> glyphs;
    QVector<QPointF> positions;
    int cell = 0;
    const QString value = QString::fromStdString(text.text);
    for (char32_t code : value.toUcs4()) {
        const QString character = QString::fromUcs4(&code, 1);
        const QVector<quint32> glyph = raw.glyphIndexesForString(character);
        const QPointF at(cell * grid.cellWidth / grid.condense + inset, 0);
        if (glyph.size() == 1 && glyph[0] != 0) {
            glyphs << glyph[0];
            positions << at;
        } else if (!character.trimmed().isEmpty()) {
            // A character the face lacks is drawn by whatever face has it.
            painter.setFont(text.emphasis ? grid.bold : grid.font);
            painter.drawText(origin + QPointF(at.x() * grid.condense, 0), character);
        }
        ++cell;
    }
    if (glyphs.isEmpty()) return;
    QGlyphRun run;
    run.setRawFont(raw);
    run.setGlyphIndexes(glyphs);
    run.setPositions(positions);
    painter.save();
    painter.translate(origin);
    painter.scale(grid.condense, 1);
    painter.drawGlyphRun(QPointF(0, 0), run);
    painter.restore();
}

void QtPagePainter::paint(QPainter& painter, const QRectF& area, const Page& page) const {
    const CellGrid grid = fit(painter.device(), area);
    painter.save();
    painter.setClipRect(area);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::TextAntialiasing, true);

    for (const PrintedImage& image : page.images) paintImage(painter, grid, page, image);
    for (const PrintedBox& box : page.boxes) paintBox(painter, grid, box);

    painter.setPen(Qt::black);
    for (const PrintedText& text : page.texts) {
        if (text.font.empty()) {
            paintCells(painter, grid, text);
            continue;
        }
        // A band font is a face of its own, not bound to the cells.
        QFont font = qtPrintFont(text.font, text.emphasis ? grid.bold : grid.font);
        painter.setFont(font);
        // It shares the row's baseline but never rises above the page.
        double baseline = std::max(grid.y(text.row) + grid.baseline,
                                   area.top() + QFontMetricsF(font, painter.device()).ascent());
        painter.drawText(QPointF(grid.x(text.column), baseline), QString::fromStdString(text.text));
    }
    painter.restore();
}

void QtPagePainter::paintBox(QPainter& painter, const CellGrid& grid, const PrintedBox& box) const {
    if (box.width <= 0 || box.height <= 0) return;
    // Frames and rules heavier than the lines of cells.
    const double points = box.kind == 0 ? 0.8 : 0.4;
    QPen pen(Qt::black, points * painter.device()->logicalDpiY() / 72.0);
    pen.setCapStyle(Qt::SquareCap);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);

    // A box frames its cells: its edges run along the outer edges of its
    // first and last rows and columns, so what prints in those rows and
    // columns stands inside it, and boxes side by side share their edge. A
    // box one row high (or one column wide) is a rule through the middle of
    // its cells. A box reaching below the page is cut there by the clip: no
    // bottom edge.
    if (box.height == 1) {
        const double y = grid.y(box.row + 0.5);
        painter.drawLine(QPointF(grid.x(box.column + 0.5), y),
                         QPointF(grid.x(box.column + box.width - 0.5), y));
    } else if (box.width == 1) {
        const double x = grid.x(box.column + 0.5);
        painter.drawLine(QPointF(x, grid.y(box.row + 0.5)),
                         QPointF(x, grid.y(box.row + box.height - 0.5)));
    } else {
        // Edges on the border of the grid move in by half the line, so the
        // clip leaves them whole.
        const double half = pen.widthF() / 2;
        const double left = std::max(grid.x(box.column), grid.area.left() + half);
        const double right = std::min(grid.x(box.column + box.width), grid.area.right() - half);
        const double top = std::max(grid.y(box.row), grid.area.top() + half);
        painter.drawRect(QRectF(QPointF(left, top), QPointF(right, grid.y(box.row + box.height))));
    }
}

QString QtPagePainter::imagePath(const std::string& file) const {
    QDir folder = imageFolder_.isEmpty() ? QDir::current() : QDir(imageFolder_);
    QString name = QString::fromStdString(file);
    QString path = folder.filePath(name);
    if (QFileInfo::exists(path)) return path;
    // Reports name their bitmaps in any case ("LOGO.BMP"); the file system may not.
    QFileInfo info(path);
    QDir dir = info.dir();
    for (const QString& entry : dir.entryList(QDir::Files)) {
        if (entry.compare(info.fileName(), Qt::CaseInsensitive) == 0) return dir.filePath(entry);
    }
    return {};
}

void QtPagePainter::paintImage(QPainter& painter, const CellGrid& grid, const Page& page,
                               const PrintedImage& image) const {
    QString path = imagePath(image.file);
    if (path.isEmpty()) return;
    QImage picture(path);
    if (picture.isNull()) return;  // unreadable: its place stays empty

    // The bitmap at its own size on paper (96 dots per inch when it does not
    // say), shrunk only when it would leave the page or its band.
    auto dpi = [](int dotsPerMeter) { return dotsPerMeter > 0 ? dotsPerMeter * 0.0254 : 96.0; };
    const QPaintDevice* device = painter.device();
    double width = picture.width() / dpi(picture.dotsPerMeterX()) * device->logicalDpiX();
    double height = picture.height() / dpi(picture.dotsPerMeterY()) * device->logicalDpiY();
    const QPointF at(grid.x(image.column), grid.y(image.row));
    // Inside the page, and inside the rows its band leaves it.
    double bottom = grid.area.bottom();
    if (image.rows > 0) bottom = std::min(bottom, grid.y(image.row + image.rows));
    // The first row below the image where something printed crosses its columns.
    const double lastColumn = image.column + width / grid.cellWidth;
    int clear = rows_;
    for (const PrintedText& t : page.texts)
        if (t.row > image.row && t.column < lastColumn &&
            t.column + static_cast<double>(t.text.size()) > image.column)
            clear = std::min(clear, t.row);
    for (const PrintedBox& b : page.boxes)
        if (b.row > image.row && b.column < lastColumn && b.column + b.width > image.column)
            clear = std::min(clear, b.row);
    bottom = std::min(bottom, grid.y(clear));
    const double room = std::min((grid.area.right() - at.x()) / width, (bottom - at.y()) / height);
    if (room <= 0) return;
    if (room < 1) {
        width *= room;
        height *= room;
    }
    painter.drawImage(QRectF(at, QSizeF(width, height)), picture);
}

}  // namespace corvenzia
