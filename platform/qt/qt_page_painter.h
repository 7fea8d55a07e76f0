// Paints the pages of a print run with Qt. The page is a grid of character
// cells: the job's default font is a monospace face sized so that the report's
// columns fill the width of the area it is painted into and its rows fit the
// height, so an 80-column list and a 475-column statement both fill the paper.
// Every renderer (PDF file, printer, preview) paints through this class.
#pragma once

#include <QFont>
#include <QRawFont>
#include <QRectF>
#include <QString>

#include "platform/print/page_model.h"

class QPainter;
class QPaintDevice;

namespace corvenzia {

// A grid never narrower than a line printer's page, so a short report does not
// print in giant letters.
inline constexpr int kMinimumPrintColumns = 80;
// The nominal size of the job's default font: a band font such as "12.ARIAL BOLD"
// prints at 12/10 of the default font's fitted size.
inline constexpr double kDefaultPrintPoints = 10.0;
// The narrowest the cell font's glyphs are drawn, as a share of their width.
inline constexpr double kMinimumCondense = 0.6;

// The face a band font names, at its size relative to `base` (the fitted default
// font): "ARIAL" and "TAHOMA" become a sans face with fallbacks, "BOLD" and
// "ITALIC" in the name set the style; an empty font gives `base` itself.
QFont qtPrintFont(const PrintFont& font, const QFont& base);

// The default font and the cells of a grid fitted to an area of a device.
struct CellGrid {
    QRectF area;
    int columns = kMinimumPrintColumns;
    int rows = 1;
    double cellWidth = 0;
    double cellHeight = 0;
    double pixelSize = 0;  // of the default font, in device units
    QRawFont plain;        // the default face, placed cell by cell
    QRawFont emphasis;     // its bold face
    double plainAdvance = 0;
    double emphasisAdvance = 0;
    QFont font;  // the default font as a QFont of the same size, for band fonts
    QFont bold;
    double baseline = 0;  // from the top of a row to the default font's baseline
    // How much the cell font's glyphs are narrowed (1: not at all). A page too
    // wide for its height gets narrower, taller characters instead of a font
    // so small that its lines cannot be read.
    double condense = 1;

    // Top-left corner of a cell.
    double x(double column) const { return area.left() + column * cellWidth; }
    double y(double row) const { return area.top() + row * cellHeight; }
};

class QtPagePainter {
  public:
    // `imageFolder` is where the images of DFPRINTIMAGE are read; empty means the
    // current folder (the working folder of a run).
    explicit QtPagePainter(const PageModel& model, QString imageFolder = {});

    int columns() const { return columns_; }
    int rows() const { return rows_; }

    // Fits the grid into `area` of the device (device units).
    CellGrid fit(const QPaintDevice* device, const QRectF& area) const;

    // Paints one page so that its grid fills `area`; nothing is painted outside it.
    void paint(QPainter& painter, const QRectF& area, const Page& page) const;

    // Width over height of one cell of the default font: how wide the grid is
    // on paper for a given height, which decides the page orientation.
    double cellAspect() const;

  private:
    void paintCells(QPainter& painter, const CellGrid& grid, const PrintedText& text) const;
    void paintBox(QPainter& painter, const CellGrid& grid, const PrintedBox& box) const;
    // An image keeps clear of what is printed below it: it is shrunk to end
    // above the first row under it where a text or a box crosses its columns.
    void paintImage(QPainter& painter, const CellGrid& grid, const Page& page,
                    const PrintedImage& image) const;
    QString imagePath(const std::string& file) const;

    const PageModel& model_;
    QString imageFolder_;
    int columns_;
    int rows_;
};

}  // namespace corvenzia
