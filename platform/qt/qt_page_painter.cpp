#include "platform/qt/qt_page_painter.h"

#include <QDir>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QImage>
#include <QPaintDevice>
#include <QPainter>
#include <QPen>
#include <QStringList>
#include <algorithm>
#include <cmath>

namespace corvenzia {

namespace {

QFont monospaceFont() {
    QFont font;
    font.setFamilies({"DejaVu Sans Mono", "Liberation Mono", "Courier New", "Courier", "Monospace"});
    font.setStyleHint(QFont::TypeWriter, QFont::PreferOutline);
    font.setFixedPitch(true);
    font.setKerning(false);
    // Unhinted outlines scale linearly, so the fitted size is the size printed.
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

double advanceOf(const QFont& font, const QPaintDevice* device) {
    return QFontMetricsF(font, device).horizontalAdvance(QChar('0'));
}

double heightOf(const QFont& font, const QPaintDevice* device) {
    QFontMetricsF m(font, device);
    return m.ascent() + m.descent();
}

// Spreads the characters so that each takes exactly one cell: columns printed
// by different calls then line up however the face rounds its advance.
void fillCells(QFont& font, double cellWidth, const QPaintDevice* device) {
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0);
    double gap = cellWidth - advanceOf(font, device);
    font.setLetterSpacing(QFont::AbsoluteSpacing, std::max(gap, 0.0));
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
    QFont font = monospaceFont();
    font.setPointSizeF(100);
    QFontMetricsF m(font);
    return m.horizontalAdvance(QChar('0')) / (m.ascent() + m.descent());
}

CellGrid QtPagePainter::fit(const QPaintDevice* device, const QRectF& area) const {
    CellGrid grid;
    grid.area = area;
    grid.columns = columns_;
    grid.rows = rows_;
    // Text layout places glyphs in 1/64ths of a device unit; a cell as wide as a
    // whole number of those keeps the 475th character of a line in its cell.
    grid.cellWidth = std::floor(area.width() / columns_ * 64) / 64;
    grid.cellHeight = area.height() / rows_;

    // The width decides the size for wide reports, the height for long pages.
    QFont font = monospaceFont();
    const double probe = 100;
    font.setPointSizeF(probe);
    double points = probe * std::min(grid.cellWidth / advanceOf(font, device),
                                     grid.cellHeight / heightOf(font, device));
    for (int i = 0; i < 10; ++i) {
        font.setPointSizeF(std::max(points, 0.1));
        if (advanceOf(font, device) <= grid.cellWidth && heightOf(font, device) <= grid.cellHeight)
            break;
        points *= 0.98;
    }
    grid.font = font;
    grid.bold = font;
    grid.bold.setBold(true);
    fillCells(grid.font, grid.cellWidth, device);
    fillCells(grid.bold, grid.cellWidth, device);

    QFontMetricsF m(grid.font, device);
    grid.baseline = m.ascent() + (grid.cellHeight - (m.ascent() + m.descent())) / 2;
    return grid;
}

void QtPagePainter::paint(QPainter& painter, const QRectF& area, const Page& page) const {
    const CellGrid grid = fit(painter.device(), area);
    painter.save();
    painter.setClipRect(area);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::TextAntialiasing, true);

    for (const PrintedImage& image : page.images) paintImage(painter, grid, image);
    for (const PrintedBox& box : page.boxes) paintBox(painter, grid, box);

    painter.setPen(Qt::black);
    for (const PrintedText& text : page.texts) {
        const QFont& base = text.emphasis ? grid.bold : grid.font;
        double baseline = grid.y(text.row) + grid.baseline;
        if (text.font.empty()) {
            painter.setFont(base);
        } else {
            QFont font = qtPrintFont(text.font, base);
            painter.setFont(font);
            // A larger face shares the row's baseline but never rises above the page.
            baseline = std::max(baseline, area.top() + QFontMetricsF(font, painter.device()).ascent());
        }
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

    // Lines run through the middle of the border cells, as the box characters
    // of the text output do, so texts inside the box stay clear of them. A box
    // reaching below the page is cut there by the clip: no bottom edge.
    const double left = grid.x(box.column + 0.5);
    const double right = grid.x(box.column + box.width - 0.5);
    const double top = grid.y(box.row + 0.5);
    const double bottom = grid.y(box.row + box.height - 0.5);
    if (box.height == 1) {
        painter.drawLine(QPointF(left, top), QPointF(right, top));
    } else if (box.width == 1) {
        painter.drawLine(QPointF(left, top), QPointF(left, bottom));
    } else {
        painter.drawRect(QRectF(QPointF(left, top), QPointF(right, bottom)));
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

void QtPagePainter::paintImage(QPainter& painter, const CellGrid& grid, const PrintedImage& image) const {
    QString path = imagePath(image.file);
    if (path.isEmpty()) return;
    QImage picture(path);
    if (picture.isNull()) return;  // unreadable: its place stays empty

    // The bitmap at its own size on paper (96 dots per inch when it does not
    // say), shrunk only when it would leave the page.
    auto dpi = [](int dotsPerMeter) { return dotsPerMeter > 0 ? dotsPerMeter * 0.0254 : 96.0; };
    const QPaintDevice* device = painter.device();
    double width = picture.width() / dpi(picture.dotsPerMeterX()) * device->logicalDpiX();
    double height = picture.height() / dpi(picture.dotsPerMeterY()) * device->logicalDpiY();
    const QPointF at(grid.x(image.column), grid.y(image.row));
    const double room = std::min((grid.area.right() - at.x()) / width, (grid.area.bottom() - at.y()) / height);
    if (room <= 0) return;
    if (room < 1) {
        width *= room;
        height *= room;
    }
    painter.drawImage(QRectF(at, QSizeF(width, height)), picture);
}

}  // namespace corvenzia
