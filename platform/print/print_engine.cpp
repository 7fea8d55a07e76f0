/*
 * Lays the bands of a report out on pages of positioned texts, boxes and images. A run opens a
 * cursor for each table, then walks its records, comparing group keys to decide which group bands
 * come before the body. Each band is a callback that prints back into the same run, at rows
 * counted from `bandTop_`; `y_` is the next free row and moves on once the callback has returned.
 * Finished pages stay in the model or, with a sink, go out one by one and lend their strings to
 * the next page.
 */
#include "platform/print/print_engine.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstring>

#include "platform/runtime/codepage.h"
#include "platform/runtime/picture.h"
#include "platform/runtime/utf8.h"

namespace corvenzia {

// ---------------------------------------------------------------------------
// Stand-in picture formatting
// ---------------------------------------------------------------------------

namespace {

std::string upperAscii(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

bool isTemplateSlot(char c) {
    return c == 'X' || c == 'x' || c == '!' || c == '9' || c == '#' || c == 'A' || c == 'N';
}

// Expects bare digits, without sign or decimals. A comma goes in where the digits left are a
// multiple of three: 1234567 has 6 left at index 1 and 3 at index 4, giving 1,234,567.
std::string groupThousands(const std::string& digits) {
    std::string out;
    int n = static_cast<int>(digits.size());
    for (int i = 0; i < n; ++i) {
        if (i > 0 && (n - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    return out;
}

std::string padLeft(const std::string& s, size_t width) {
    size_t len = utf8Length(s);
    return len >= width ? s : std::string(width - len, ' ') + s;
}

}  // namespace

std::string plainPictureFormat(const Value& value, std::string_view picture) {
    std::string functions, tmpl(picture);
    if (!picture.empty() && picture[0] == '@') {
        size_t space = picture.find(' ');
        functions = picture.substr(1, space == std::string::npos ? std::string::npos : space - 1);
        tmpl = space == std::string::npos ? "" : picture.substr(space + 1);
    }
    switch (value.kind()) {
        case Value::Kind::None:
        case Value::Kind::List:
            return "";
        case Value::Kind::Logical:
            return value.logical() ? "T" : "F";
        case Value::Kind::Date: {
            Date d = value.date();
            char sep = picture.find('/') != std::string::npos ? '/' : '-';
            if (d.empty()) return std::string("  ") + sep + "  " + sep + "    ";
            char buf[16];
            std::snprintf(buf, sizeof buf, "%02u%c%02u%c%04d", d.day(), sep, d.month(), sep,
                          d.year());
            return buf;
        }
        case Value::Kind::Number: {
            Decimal n = value.number();
            // The template "99,999.99" has 9 characters and its point at index 6, so 9 - 6 - 1 = 2
            // decimals. A template without a point gives none.
            size_t dot = tmpl.find('.');
            int decimals = dot != std::string::npos ? static_cast<int>(tmpl.size() - dot - 1)
                                                    : (tmpl.empty() ? n.usedDecimals() : 0);
            std::string text = n.abs().toString(decimals);
            if (tmpl.find(',') != std::string::npos) {
                size_t point = text.find('.');
                text = groupThousands(text.substr(0, point)) +
                       (point == std::string::npos ? "" : text.substr(point));
            }
            // The sign is read after rounding, so -0.004 at two decimals prints without a minus.
            bool negative = n.round(decimals).sign() < 0;
            if (negative)
                text = functions.find(')') != std::string::npos ? "(" + text + ")" : "-" + text;
            return tmpl.empty() ? text : padLeft(text, tmpl.size());
        }
        case Value::Kind::Text:
            break;
    }
    std::string text = value.text();
    if (functions.find('!') != std::string::npos) text = upperAscii(text);
    if (tmpl.empty()) return text;
    const std::vector<std::string_view> in = utf8Chars(text);
    std::string out;
    size_t next = 0;
    // Slots take the next character, other template characters are copied without taking one:
    // "XX-XX" turns "abcd" into "ab-cd". Text beyond the last slot is dropped, and slots beyond
    // the text become blanks.
    for (char t : tmpl) {
        if (!isTemplateSlot(t)) {
            out += t;
            continue;
        }
        std::string ch = next < in.size() ? std::string(in[next]) : " ";
        ++next;
        out += t == '!' ? upperAscii(ch) : ch;
    }
    return out;
}

// ---------------------------------------------------------------------------
// Box texts
// ---------------------------------------------------------------------------

namespace {
// Two literals, because a hex escape swallows every hex digit after it and would take the B of BOX
// as part of the number.
constexpr char kBoxTag[] =
    "\x1b"
    "BOX";
}

std::string encodeBox(int kind, int column, int width, int height) {
    return std::string(kBoxTag) + " " + std::to_string(kind) + " " + std::to_string(column) + " " +
           std::to_string(width) + " " + std::to_string(height);
}

namespace {
bool isBoxText(std::string_view text) {
    return text.size() >= sizeof(kBoxTag) - 1 &&
           std::memcmp(text.data(), kBoxTag, sizeof(kBoxTag) - 1) == 0;
}
}  // namespace

std::optional<PrintedBox> decodeBox(const std::string& text) {
    if (text.rfind(kBoxTag, 0) != 0) return std::nullopt;
    PrintedBox box;
    if (std::sscanf(text.c_str() + sizeof(kBoxTag) - 1, " %d %d %d %d", &box.kind, &box.column,
                    &box.width, &box.height) != 4)
        return std::nullopt;
    return box;
}

// ---------------------------------------------------------------------------
// The run
// ---------------------------------------------------------------------------

namespace {
thread_local PrintRun* currentRun = nullptr;

// Clears the pointer on the way out of run, also when a callback throws. It may simply set null
// because run refuses to start while another run is current.
struct CurrentRun {
    explicit CurrentRun(PrintRun* run) { currentRun = run; }
    ~CurrentRun() { currentRun = nullptr; }
};
}  // namespace

PrintRun* PrintRun::current() { return currentRun; }

std::string runtimePictureFormat(const Value& value, std::string_view picture) {
    return picture.empty() ? plainPictureFormat(value, picture) : TRANSFORM(value, picture);
}

// The config is kept by reference and must outlive the run. An empty formatter falls back to
// plainPictureFormat.
PrintRun::PrintRun(const PrintConfig& config, PictureFormatter formatter)
    : config_(config), format_(formatter ? std::move(formatter) : plainPictureFormat) {
    using Plain = std::string (*)(const Value&, std::string_view);
    const Plain* f = format_.target<Plain>();
    runtimePictures_ = f != nullptr && *f == &runtimePictureFormat;
    plainTexts_ = runtimePictures_ || (f != nullptr && *f == &plainPictureFormat);
}

// The first row of the page footer: with 66 rows and a footer of 6 it is 60, so bands may use rows
// 0 to 59.
int PrintRun::bodyLimit() const { return config_.pageLength - config_.pageFooterHeight; }

void PrintRun::newPage() {
    settleTexts();
    // A page is about as full as the one before it.
    const size_t texts = model_.pages.empty() ? 0 : model_.pages.back().texts.size();
    handOut();
    Page page;
    if (haveSpare_) {
        // The page handed out last: its texts are written over, each keeping
        // the room its string has, so a long report's texts make no new ones.
        page = std::move(spare_);
        haveSpare_ = false;
        page.boxes.clear();
        page.images.clear();
    } else {
        page.texts.reserve(texts);
    }
    page.number = ++pageCount_;
    used_ = 0;
    model_.pages.push_back(std::move(page));
}

// Drops leftovers of a reused page: if it brought 80 texts and 50 were printed, the last 30 go.
// Without this they would show on the finished page.
void PrintRun::settleTexts() {
    if (!model_.pages.empty()) model_.pages.back().texts.resize(used_);
}

void PrintRun::handOut() {
    if (!sink_ || model_.pages.empty()) return;
    // After a failure the sink is not called again and its message stays in `error_`, but pages
    // are still taken off the model.
    if (!sinkFailed_) {
        if (frame_.width == 0) {
            frame_.jobName = model_.jobName;
            frame_.rowsPerPage = model_.rowsPerPage;
            frame_.width = std::max(pageColumns(model_.pages.front()), 1);
        }
        for (const Page& page : model_.pages)
            if (!sink_->page(frame_, page, error_)) {
                sinkFailed_ = true;
                break;
            }
    }
    // The sink has the pages: the last one is kept for the next to write over.
    spare_ = std::move(model_.pages.back());
    haveSpare_ = true;
    model_.pages.clear();
}

// Calls the page header directly, not through placeBand, so it cannot break the page itself. Its
// rows are reserved even without a callback.
void PrintRun::startPage() {
    newPage();
    y_ = 0;
    bandTop_ = 0;
    bandRows_ = config_.pageHeaderHeight;
    if (config_.pageHeader) config_.pageHeader();
    y_ = std::max(config_.pageHeaderHeight, 0);
    bodyTop_ = y_;
}

void PrintRun::finishPage() {
    if (!config_.pageFooter) return;
    if (config_.pageFooterCondition && !config_.pageFooterCondition()) return;
    // The footer prints from the body limit whatever `y_` is, and leaves `y_` alone. It overwrites
    // `bandTop_` and `bandRows_`, so a band must set both after any page break.
    bandTop_ = bodyLimit();
    bandRows_ = config_.pageFooterHeight;
    config_.pageFooter();
}

void PrintRun::ensureRoom(int height) {
    // With the limit at 60 and `y_` at 58, two rows still fit and three break the page. At the top
    // of the body nothing breaks, or a band taller than the page would leave an empty one behind.
    if (height > 0 && y_ + height > bodyLimit() && y_ > bodyTop_) {
        finishPage();
        startPage();
    }
}

void PrintRun::placeBand(const PrintBlock& callback, int height) {
    if (!callback) return;
    height = std::max(height, 0);
    ensureRoom(height);
    bandTop_ = y_;
    bandRows_ = height;
    callback();
    y_ += height;
}

// The height is known only after printing, so the band is printed in place, measured, and lifted
// to the next page if it does not fit. The callback runs once either way.
void PrintRun::placeMeasured(const PrintBlock& callback) {
    if (!callback) return;
    // Without this, leftovers of a reused page would count as already printed and `t0` would point
    // past the band's first text.
    settleTexts();
    Page& page = model_.pages.back();
    const size_t t0 = page.texts.size(), b0 = page.boxes.size(), i0 = page.images.size();
    bandTop_ = y_;
    bandRows_ = 0;
    callback();
    settleTexts();
    Page& same = model_.pages.back();  // the callback cannot break the page
    Page band;
    band.texts.assign(same.texts.begin() + t0, same.texts.end());
    band.boxes.assign(same.boxes.begin() + b0, same.boxes.end());
    band.images.assign(same.images.begin() + i0, same.images.end());
    int height = 0;
    for (const auto& t : band.texts) height = std::max(height, t.row - y_ + 1);
    for (const auto& b : band.boxes) height = std::max(height, b.row - y_ + 1);
    for (const auto& i : band.images) height = std::max(height, i.row - y_ + 1);
    if (height == 0) return;
    if (y_ + height > bodyLimit() && y_ > bodyTop_) {
        // The band comes off before finishPage, since starting a page may hand this one to the
        // sink. `used_` goes back too, so the footer's texts take the band's place.
        same.texts.resize(t0);
        used_ = t0;
        same.boxes.resize(b0);
        same.images.resize(i0);
        const int from = y_;
        finishPage();
        startPage();
        // A band moved from row 58 to row 4 shifts by -54, so its text on row 60 lands on row 6.
        const int shift = y_ - from;
        Page& next = model_.pages.back();
        for (auto& t : band.texts)
            nextText() = {t.row + shift, t.column, std::move(t.text), t.emphasis, t.font};
        for (auto& b : band.boxes)
            next.boxes.push_back({b.kind, b.row + shift, b.column, b.width, b.height});
        for (auto& i : band.images)
            next.images.push_back({i.row + shift, i.column, i.file, i.rows});
    }
    y_ += height;
}

bool PrintRun::run(const BandTree& tree, const PrintCursorFactory& cursors) {
    model_ = PageModel();
    model_.jobName = config_.jobName;
    model_.rowsPerPage = config_.pageLength;
    error_.clear();
    if (currentRun) {
        error_ = "Stampa non eseguita: è già in corso un'altra stampa.";
        return false;
    }
    static std::atomic<uint64_t> runs{0};
    serial_ = ++runs;

    // Every table is opened before anything prints, so a failure prints nothing.
    std::vector<std::unique_ptr<PrintCursor>> walks;
    for (const TableBand& record : tree.records) {
        RecordScope scope = tree.scope;
        if (!scope.order) scope.order = record.order;
        std::unique_ptr<PrintCursor> cursor = cursors ? cursors(record, scope) : nullptr;
        if (!cursor) {
            error_ = "Stampa non eseguita: la tabella " + record.table + " non è aperta.";
            return false;
        }
        walks.push_back(std::move(cursor));
    }

    // From here `current()` gives this run. The clear callbacks run before the first page exists,
    // so they must not print.
    CurrentRun guard(this);
    // Level 0 starts from zero in every run, before any band can read it.
    for (const TableBand& record : tree.records)
        if (record.clear) record.clear();

    pageCount_ = 0;
    frame_ = PageModel();
    sinkFailed_ = false;
    used_ = 0;
    spare_ = Page();
    haveSpare_ = false;
    // Page 1 is built by hand because the banner goes above the page header. With `y_` and
    // `bodyTop_` both 0, the banner cannot break the page.
    newPage();
    y_ = 0;
    bodyTop_ = 0;
    placeBand(config_.banner, config_.bannerHeight);
    bandTop_ = y_;
    bandRows_ = config_.pageHeaderHeight;
    if (config_.pageHeader) config_.pageHeader();
    y_ += std::max(config_.pageHeaderHeight, 0);
    // On page 1 the body top lies below the banner too: a banner of 5 rows and a header of 3 give
    // row 8. A tall first band therefore stays on this page.
    bodyTop_ = y_;

    for (size_t r = 0; r < tree.records.size(); ++r) {
        const TableBand& record = tree.records[r];
        placeBand(record.header.callback, record.header.height);
        walk(record, *walks[r]);
        placeBand(record.footer.callback, record.footer.height);
    }
    placeMeasured(config_.reportFooter);
    finishPage();
    settleTexts();
    handOut();
    if (sink_) model_.width = frame_.width;
    return !sinkFailed_;
}

// Closes and opens groups by comparing each record's keys with the previous record's. With levels
// customer and month, (A, 1) to (A, 2) reopens the month alone; (A, 2) to (B, 2) reopens both,
// though the month is the same. For each record the order is footers, clears, headers, add, body.
void PrintRun::walk(const TableBand& record, PrintCursor& cursor) {
    const auto& groups = record.groups;
    const size_t levels = groups.size();
    auto footer = [&](size_t k) {
        const GroupLevel& g = groups[k];
        if (g.footerCondition && !g.footerCondition()) return;
        placeBand(g.footer, g.footerHeight);
    };

    // The keys of this row and of the one before: two lists, swapped row by row.
    std::vector<Value> keys(levels), previousKeys(levels);
    long previous = 0;
    bool first = true;
    for (cursor.top(); !cursor.eof() && !sinkFailed_; cursor.skip()) {
        const long current = cursor.recno();
        for (size_t k = 0; k < levels; ++k) keys[k] = groups[k].key ? groups[k].key() : Value();

        // The outermost level whose key changed opens, with every level inside it.
        size_t opening = levels;
        if (first) {
            opening = 0;
        } else {
            for (size_t k = 0; k < levels; ++k) {
                if (!(keys[k] == previousKeys[k])) {
                    opening = k;
                    break;
                }
            }
        }
        if (!first && opening < levels) {
            // The closing groups' footers see their own last record.
            cursor.goTo(previous);
            for (size_t k = levels; k-- > opening;) footer(k);
            cursor.goTo(current);
        }
        // After the footers, which still print the old totals, and before the headers, which
        // already find the new groups cleared.
        for (size_t k = opening; k < levels; ++k)
            if (groups[k].clear) groups[k].clear();
        for (size_t k = opening; k < levels; ++k) {
            const GroupLevel& g = groups[k];
            if (g.headerCondition && !g.headerCondition()) continue;
            // No break for the first record or when nothing has been placed below the page header,
            // so no page stays empty.
            if (g.newPage && !first && y_ > bodyTop_) {
                finishPage();
                startPage();
            }
            placeBand(g.header, g.headerHeight);
        }

        const BodyBand& body = record.body;
        // The condition is asked once, before add, so this record's totals do not affect it. Add
        // runs even when the body does not print.
        const bool bodyPrints = body.callback && (!body.condition || body.condition());
        if (bodyPrints) ensureRoom(body.height);
        if (record.add) record.add();
        if (bodyPrints) placeBand(body.callback, body.height);

        keys.swap(previousKeys);
        previous = current;
        first = false;
    }
    // A scope without records prints no group bands. Otherwise the cursor has moved past the last
    // record, and goes back to it for the closing footers.
    if (!first) {
        cursor.goTo(previous);
        for (size_t k = levels; k-- > 0;) footer(k);
    }
}

void PrintRun::print(int row, int column, const Value& value, std::string_view picture, int flag,
                     std::string_view font) {
    Page& page = model_.pages.back();
    if (value.isText()) {
        if (auto box = decodeBox(value.text())) {
            box->row = bandTop_ + row;  // the box text carries its own page column
            page.boxes.push_back(*box);
            return;
        }
    }
    if (runtimePictures_ && !picture.empty()) {
        // What runtimePictureFormat gives, laid into the text's own string.
        TRANSFORM(value, picture, newText(row, column, flag));
    } else if (plainTexts_ && picture.empty() && value.isText()) {
        // A label: both formatters lay a text without a picture as it is.
        newText(row, column, flag).assign(value.text());
    } else {
        std::string formatted = format_(value, picture);
        newText(row, column, flag) = std::move(formatted);
    }
    if (!font.empty()) page.texts[used_ - 1].font = PrintFont::parse(std::string(font));
}

// The pointer given back leads into the page's text list, which may move when another text is
// added; use it before printing again.
const std::string* PrintRun::print(int row, int column, const Value& value,
                                   const PrintPicture& picture, int flag) {
    if (!runtimePictures_ || picture.text().empty() || (value.isText() && isBoxText(value.text())))
        return printByText(row, column, value, picture.text(), flag);
    std::string& text = newText(row, column, flag);
    picture.picture().format(value, text);
    return &text;
}

const std::string* PrintRun::printText(int row, int column, std::string_view text,
                                       const PrintPicture& picture, int flag) {
    if (!runtimePictures_ || picture.text().empty() || isBoxText(text))
        return printByText(row, column, text, picture.text(), flag);
    std::string& out = newText(row, column, flag);
    picture.picture().formatText(text, out);
    return &out;
}

const std::string* PrintRun::printByText(int row, int column, const Value& value,
                                         const std::string& picture, int flag) {
    // A box adds no text, so an unchanged count means there is nothing to point at.
    const size_t texts = used_;
    print(row, column, value, picture, flag, {});
    return used_ > texts ? &model_.pages.back().texts[used_ - 1].text : nullptr;
}

const std::string* PrintRun::printByText(int row, int column, std::string_view text,
                                         const std::string& picture, int flag) {
    thread_local Value value;
    value.setText(text);
    return printByText(row, column, value, picture, flag);
}

void PrintRun::printFormatted(int row, int column, std::string_view formatted, int flag) {
    newText(row, column, flag).assign(formatted);
}

std::string& PrintRun::newText(int row, int column, int flag) {
    PrintedText& t = nextText();
    t.row = bandTop_ + row;
    t.column = config_.leftMargin + column;
    t.emphasis = flag == 1;
    return t.text;
}

PrintedText& PrintRun::nextText() {
    std::vector<PrintedText>& texts = model_.pages.back().texts;
    if (used_ == texts.size()) {
        ++used_;
        return texts.emplace_back();
    }
    PrintedText& t = texts[used_++];  // an earlier page's text, written over
    t.text.clear();
    // A leftover font must go, or the new text would print in it; row, column and emphasis are set
    // by the callers.
    t.font.points = 0;
    t.font.face.clear();
    return t;
}

void PrintRun::printImage(int row, int column, const std::string& file) {
    // The image gets the rest of the band: row 4 in a band of 10 leaves 6 rows. In a measured band
    // this is 0.
    const int rows = bandRows_ > row ? bandRows_ - row : 0;
    model_.pages.back().images.push_back({bandTop_ + row, config_.leftMargin + column, file, rows});
}

}  // namespace corvenzia
