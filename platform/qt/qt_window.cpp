#include "platform/qt/qt_window.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPushButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <QValidator>
#include <QWheelEvent>
#include <algorithm>
#include <cctype>
#include <cstring>
#include <functional>

#include "platform/qt/qt_keys.h"
#include "platform/qt/qt_style.h"

namespace corvenzia {

namespace {

// Which element of a control's colour list paints what. Fixed texts have one
// colour; displays are given their colour as the third of five; fields use the
// first of four; a button takes its face from the first of six and its caption
// from the second; a box is framed dark by the first, filled by the second and
// lit by the third.
constexpr int kTextColour = 0;
constexpr int kDisplayColour = 2;
constexpr int kFieldColour = 0;
constexpr int kFieldFocusColour = 2;  // the field with the cursor
constexpr int kButtonFace = 0;
constexpr int kButtonCaption = 1;
constexpr int kBoxDark = 0;
constexpr int kBoxFill = 1;
constexpr int kBoxLight = 2;
// The window's own colours: the first of W_COLORARRAY.
constexpr int kWindowColour = 0;

ColourPair colourAt(const std::vector<std::string>& colours, int index) {
    if (index >= 0 && index < static_cast<int>(colours.size()) && !colours[index].empty())
        return parseColour(colours[index]);
    return {};
}

// A field's resting colour. One whose letters would vanish into their ground
// ("N/N", as the month flags of the budget selection have) takes its focus
// colour instead, so that what it holds stays readable.
ColourPair restingFieldColour(const std::vector<std::string>& colours) {
    ColourPair p = colourAt(colours, kFieldColour);
    if (p.foreground && p.background && *p.foreground == *p.background) {
        ColourPair focus = colourAt(colours, kFieldFocusColour);
        if (focus.foreground || focus.background) return focus;
    }
    return p;
}

// A display's colour: its own element when set, else the first one given.
ColourPair displayColour(const std::vector<std::string>& colours) {
    ColourPair p = colourAt(colours, kDisplayColour);
    if (p.foreground || p.background) return p;
    for (const auto& c : colours)
        if (!c.empty()) return parseColour(c);
    return {};
}

void paint(QWidget* w, const ColourPair& c, QPalette::ColorRole fore, QPalette::ColorRole back,
           bool fill) {
    QPalette pal = w->palette();
    if (c.foreground) pal.setColor(fore, *c.foreground);
    if (c.background) pal.setColor(back, *c.background);
    w->setPalette(pal);
    if (fill && c.background) w->setAutoFillBackground(true);
}

// A frame drawn with three colours: dark edge, fill, light edge.
class BoxFrame : public QWidget {
  public:
    BoxFrame(const ControlView& c, QWidget* parent) : QWidget(parent) {
        dark_ = colourAt(c.colours, kBoxDark).foreground.value_or(Qt::black);
        fill_ = colourAt(c.colours, kBoxFill).background;
        light_ = colourAt(c.colours, kBoxLight).foreground.value_or(Qt::white);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        const QRect r = rect();  // right() and bottom() are the last pixels inside
        if (fill_) p.fillRect(rect(), *fill_);
        // A sunken frame: dark above and left, light below and right.
        p.setPen(dark_);
        p.drawLine(r.topLeft(), r.topRight());
        p.drawLine(r.topLeft(), r.bottomLeft());
        p.setPen(light_);
        p.drawLine(r.bottomLeft(), r.bottomRight());
        p.drawLine(r.topRight(), r.bottomRight());
    }

  private:
    QColor dark_, light_;
    std::optional<QColor> fill_;
};

bool sameId(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

bool isHiddenEntry(const std::string& id) { return id.size() >= 2 && id[0] == 'Z'; }

std::string parentOf(const std::string& id) {
    return id.size() <= 1 ? std::string() : id.substr(0, id.size() - 1);
}

// The edit picture's template ("@ZE 99,999.99" -> "99,999.99"; "@!" -> "").
std::string pictureTemplate(const std::string& picture) {
    if (picture.empty() || picture[0] != '@') return picture;
    auto space = picture.find(' ');
    return space == std::string::npos ? std::string() : picture.substr(space + 1);
}

bool pictureUpper(const std::string& picture) {
    if (!picture.empty() && picture[0] == '@') {
        auto end = picture.find(' ');
        if (picture.substr(0, end).find('!') != std::string::npos) return true;
    }
    std::string t = pictureTemplate(picture);
    return !t.empty() && std::all_of(t.begin(), t.end(), [](char c) { return c == '!'; });
}

QString widgetName(const std::string& id) { return QString::fromStdString(id); }

// Capitals as they are typed, for "!" pictures: the text changes under the
// person's fingers without a program-made edit that would hide the typing.
class UpperCase : public QValidator {
  public:
    using QValidator::QValidator;
    State validate(QString& input, int&) const override {
        input = input.toUpper();
        return Acceptable;
    }
};

// A number's template leaves room for separators typed in other places, and a
// number too large is better refused with a message than cut while typed;
// other templates bound the text they take.
int maxLengthFor(const std::string& picture) {
    const std::string templ = pictureTemplate(picture);
    if (templ.empty() || templ.find_first_of(".,") != std::string::npos) return 32767;
    return static_cast<int>(QString::fromStdString(templ).size());
}

// The key's label in the key map, for the menu entry carrying its code.
QString keyLabelFor(const std::string& code) {
    if (code.empty()) return {};
    for (const auto& b : keyBindings())
        if (code == b.code) return QString::fromUtf8(b.label);
    return {};
}

// A cell that shows a number: a picture pads a number on the left, so the
// text starts with a blank and holds only digits, separators, a sign or
// parentheses after it. Codes such as "00001" are not padded and stay left.
bool looksNumeric(const std::string& text) {
    if (text.empty() || text[0] != ' ') return false;
    bool digit = false;
    for (char c : text) {
        if (std::isdigit(static_cast<unsigned char>(c)))
            digit = true;
        else if (!std::strchr(" .,-+()", c))
            return false;
    }
    return digit;
}

// Amount columns stand right-aligned, as a column of figures is read: a
// totalled column, or one whose cells shown are numbers.
bool numericColumn(const BrowseView& g, std::size_t c) {
    if (g.columns[c].totalled) return true;
    bool any = false;
    for (const auto& row : g.rows) {
        if (c >= row.size() || row[c].find_first_not_of(' ') == std::string::npos) continue;
        if (!looksNumeric(row[c])) return false;
        any = true;
    }
    return any;
}

// Whether the grid ends in a row of totals or footers.
bool hasFooter(const BrowseView& g) {
    return std::any_of(g.columns.begin(), g.columns.end(),
                       [](const BrowseColumnView& c) { return c.totalled || !c.footer.empty(); });
}

// Keeps a widget covering its parent as the parent changes size, so a browse
// grid grows and shrinks with its window.
class FillParent : public QObject {
  public:
    FillParent(QWidget* child, QWidget* parent) : QObject(child), child_(child) {
        parent->installEventFilter(this);
        child_->setGeometry(parent->rect());
    }
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Resize)
            child_->setGeometry(static_cast<QWidget*>(watched)->rect());
        return false;
    }

  private:
    QWidget* child_;
};

// The keys, the clicks and the wheel on a browse grid. The grid never moves
// its highlight itself: every move is asked of the runtime, which reads the
// rows and hands back the grid with its current row, so what is highlighted
// is always the row the next action works on. The grid holds one page; `move`
// reports a grid row (possibly outside the page, or kGridTop / kGridBottom);
// `current` and `shown` say where the cursor is and how many rows are shown.
// A key or a click that moves nothing (a click on the current row or on an
// empty grid, Home on the first row) still reports the current row, so the
// runtime reads the rows again and shows what other workstations changed.
class GridScroller : public QObject {
  public:
    GridScroller(QTableWidget* grid, std::function<void(int)> move, std::function<int()> current,
                 std::function<int()> shown)
        : QObject(grid),
          grid_(grid),
          move_(std::move(move)),
          current_(std::move(current)),
          shown_(std::move(shown)) {
        grid->installEventFilter(this);
        grid->viewport()->installEventFilter(this);
    }
    bool eventFilter(QObject* watched, QEvent* event) override {
        const int cur = current_(), n = shown_();
        const int here = cur < 0 ? 0 : cur;  // the row that stays, 0 on an empty grid
        switch (event->type()) {
            case QEvent::Wheel: {
                if (cur < 0 || n <= 0) return false;
                const int steps = static_cast<QWheelEvent*>(event)->angleDelta().y() / 40;
                if (steps == 0) return false;
                move_(cur - steps);
                return true;
            }
            case QEvent::MouseButtonPress:
            case QEvent::MouseButtonDblClick: {
                if (watched != grid_->viewport()) return false;
                auto* mouse = static_cast<QMouseEvent*>(event);
                if (mouse->button() != Qt::LeftButton) return true;
                const int row = grid_->rowAt(mouse->position().toPoint().y());
                move_(row >= 0 && row < n ? row : here);
                return true;
            }
            case QEvent::MouseButtonRelease:
                return watched == grid_->viewport();
            case QEvent::MouseMove:
                return watched == grid_->viewport() &&
                       static_cast<QMouseEvent*>(event)->buttons() != Qt::NoButton;
            case QEvent::KeyPress:
                break;
            default:
                return false;
        }
        if (watched != grid_) return false;
        auto* key = static_cast<QKeyEvent*>(event);
        const auto mods = key->modifiers() & ~(Qt::KeypadModifier | Qt::ShiftModifier);
        const int page = std::max(1, n - 1);
        if (mods == Qt::NoModifier || mods == Qt::ControlModifier) {
            const bool ctrl = mods == Qt::ControlModifier;
            switch (key->key()) {
                case Qt::Key_Down:
                    move_(cur < 0 ? 0 : cur + 1);
                    return true;
                case Qt::Key_Up:
                    move_(cur < 0 ? 0 : cur - 1);
                    return true;
                case Qt::Key_PageDown:
                    if (ctrl) return false;  // Ctrl+PgDn is an action key
                    move_(cur < 0 ? 0 : cur + page);
                    return true;
                case Qt::Key_PageUp:
                    if (ctrl) return false;
                    move_(cur < 0 ? 0 : cur - page);
                    return true;
                case Qt::Key_Home:
                    move_(kGridTop);
                    return true;
                case Qt::Key_End:
                    move_(kGridBottom);
                    return true;
                default:
                    break;
            }
        }
        if (mods != Qt::NoModifier) return false;
        // Letters would send the grid to a row of its own choosing; they,
        // Enter and Space leave the highlight where it is.
        if (!key->text().isEmpty() && key->key() != Qt::Key_Tab && key->key() != Qt::Key_Backtab &&
            key->key() != Qt::Key_Escape) {
            move_(here);
            return true;
        }
        return false;
    }

  private:
    QTableWidget* grid_;
    std::function<void(int)> move_;
    std::function<int()> current_;
    std::function<int()> shown_;
};

// The frame around the field with the cursor: a dark and a light line just
// outside the field, so it stands out on any ground and beside any field or
// display that shares its colours.
class FocusFrame : public QWidget {
  public:
    explicit FocusFrame(QWidget* parent) : QWidget(parent) {
        setObjectName("focusFrame");
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
    }
    static constexpr int kWidth = 2;

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        const QRect r = rect();
        p.setPen(QColor(Qt::black));
        p.drawRect(r.adjusted(0, 0, -1, -1));
        p.setPen(QColor(Qt::white));
        p.drawRect(r.adjusted(1, 1, -2, -2));
    }
};

}  // namespace

QtSystemWindow::QtSystemWindow(const WindowView& view, QString imageFolder, QWidget* parent)
    : QMainWindow(parent, parent ? Qt::Window : Qt::WindowFlags()),
      view_(view),
      imageFolder_(std::move(imageFolder)) {
    setObjectName(QString("window:%1").arg(view.handle));
    setAttribute(Qt::WA_DeleteOnClose, false);
    windowFont_ = defaultWindowFont();
    if (auto f = parseFont(view.font)) windowFont_ = fontFor(*f, windowFont_);
    setWindowTitle(QString::fromStdString(view.title));
    buildPages();
    buildMenu();
    buildControls();
    buildGrid();
    // A control's message goes to the status bar while it has the focus.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
        if (!now || now->window() != this) return;
        QWidget* bar = menuWidget();
        if (!bar || (now != bar && !bar->isAncestorOf(now))) keyboardHome_ = now;
        showStatus();
    });
    if (!view_.grid) layout()->setSizeConstraint(QLayout::SetFixedSize);
    apply(view);
}

QtSystemWindow::~QtSystemWindow() = default;

void QtSystemWindow::buildPages() {
    int pages = std::max<int>(1, static_cast<int>(view_.pageLabels.size()));
    ColourPair colours = colourAt(view_.colours, kWindowColour);
    auto makeCanvas = [&](QWidget* parent) {
        auto* c = new QWidget(parent);
        // A browse grows with its window; other windows keep their size.
        if (view_.grid)
            c->setMinimumSize(view_.width, view_.height);
        else
            c->setFixedSize(view_.width, view_.height);
        c->setFont(windowFont_);
        paint(c, colours, QPalette::WindowText, QPalette::Window, true);
        return c;
    };
    if (pages == 1) {
        QWidget* c = makeCanvas(this);
        c->setObjectName("page:1");
        canvases_.push_back(c);
        setCentralWidget(c);
        return;
    }
    tabs_ = new QTabWidget(this);
    for (int i = 0; i < pages; ++i) {
        QWidget* c = makeCanvas(tabs_);
        c->setObjectName(QString("page:%1").arg(i + 1));
        canvases_.push_back(c);
        tabs_->addTab(c, QString::fromStdString(view_.pageLabels[i]));
    }
    setCentralWidget(tabs_);
}

void QtSystemWindow::buildMenu() {
    for (QMenu* m : menus_) m->deleteLater();
    menus_.clear();
    actions_.clear();
    bool anyMessage = std::any_of(view_.controls.begin(), view_.controls.end(),
                                  [](const ControlView& c) { return !c.message.empty(); });
    if (view_.menuHidden) {
        if (QMenuBar* bar = qobject_cast<QMenuBar*>(menuWidget())) bar->hide();
        statusBar()->setVisible(anyMessage);
        return;
    }
    QMenuBar* bar = menuBar();
    bar->clear();
    bar->show();
    statusBar()->show();
    std::map<std::string, QMenu*> submenus;
    for (const auto& e : view_.menu) {
        if (isHiddenEntry(e.id)) continue;
        bool heading = std::any_of(
            view_.menu.begin(), view_.menu.end(),
            [&](const MenuItemView& m) { return !isHiddenEntry(m.id) && parentOf(m.id) == e.id; });
        std::string parent = parentOf(e.id);
        QMenu* into = nullptr;
        if (!parent.empty()) {
            auto it = submenus.find(parent);
            if (it == submenus.end())
                continue;  // an entry whose heading is missing cannot be reached
            into = it->second;
        }
        QAction* action = nullptr;
        QString caption = qtCaption(e.caption);
        if (heading) {
            auto* menu = new QMenu(caption, into ? static_cast<QWidget*>(into) : bar);
            menu->setObjectName(QString::fromStdString("menu:" + e.id));
            menus_.push_back(menu);
            submenus[e.id] = menu;
            // A menu closed with Esc leaves the menu bar holding the keyboard:
            // it goes back to the control that had it, once no menu is open.
            connect(menu, &QMenu::aboutToHide, this,
                    [this] { QTimer::singleShot(0, this, [this] { returnKeyboard(); }); });
            action = into ? into->addMenu(menu) : bar->addMenu(menu);
        } else {
            action = into ? into->addAction(caption) : bar->addAction(caption);
            connect(action, &QAction::triggered, this,
                    [this, id = e.id] { act(UserAction::menu(id)); });
            // The key that gives the entry's action code, in the menu's key
            // column, so that it can be found; the screen's key map acts on it.
            const QString key = keyLabelFor(e.actionCode);
            if (!key.isEmpty()) action->setText(caption + '\t' + key);
        }
        action->setObjectName(QString::fromStdString("entry:" + e.id));
        action->setStatusTip(QString::fromStdString(e.statusMessage));
        actions_[e.id] = action;
    }
}

void QtSystemWindow::buildControls() {
    for (auto& c : controls_) {
        delete c.widget;
        delete c.prompt;
    }
    controls_.clear();
    for (const auto& c : view_.controls) {
        int page = std::clamp(c.page, 1, static_cast<int>(canvases_.size()));
        ShownControl shown;
        shown.view = c;
        shown.widget = createControl(c, canvases_[page - 1], shown.prompt);
        if (c.kind == ControlKind::Box) shown.widget->lower();
        controls_.push_back(std::move(shown));
    }
    // In a form the cursor goes from field to field only; the buttons answer
    // their hot keys and the mouse. A window without fields lets its buttons
    // take the focus, and Enter presses the one that has it.
    const bool fields = hasFields();
    for (auto& c : controls_)
        if (auto* b = qobject_cast<QPushButton*>(c.widget)) {
            if (fields)
                b->setFocusPolicy(Qt::NoFocus);
            else
                b->setAutoDefault(true);
        }
}

QFont QtSystemWindow::controlFont(const std::string& spec) const {
    if (auto f = parseFont(spec)) return fontFor(*f, windowFont_);
    return windowFont_;
}

QWidget* QtSystemWindow::createControl(const ControlView& c, QWidget* canvas, QLabel*& prompt) {
    const int canvasHeight = canvas->height();
    QRect rect(c.column, canvasHeight - c.row - c.height, c.width, c.height);
    QWidget* w = nullptr;
    switch (c.kind) {
        case ControlKind::Text: {
            auto* label = new QLabel(canvas);
            label->setTextFormat(Qt::PlainText);
            label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
            paint(label, colourAt(c.colours, kTextColour), QPalette::WindowText, QPalette::Window,
                  true);
            w = label;
            break;
        }
        case ControlKind::Box:
            w = new BoxFrame(c, canvas);
            break;
        case ControlKind::Display: {
            auto* label = new QLabel(canvas);
            label->setTextFormat(Qt::PlainText);
            if (c.imageStyle != 0 || !c.imageFile.empty()) {
                label->setAlignment(Qt::AlignCenter);
            } else {
                label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
                paint(label, displayColour(c.colours), QPalette::WindowText, QPalette::Window,
                      true);
            }
            w = label;
            break;
        }
        case ControlKind::Field: {
            auto* edit = new QLineEdit(canvas);
            edit->setMaxLength(maxLengthFor(c.picture));
            if (pictureUpper(c.picture)) edit->setValidator(new UpperCase(edit));
            paint(edit, restingFieldColour(c.colours), QPalette::Text, QPalette::Base, false);
            // Enter, Tab, Shift+Tab and clicks into another field are moves
            // of the runtime's cursor (eventFilter), never Qt's own.
            edit->installEventFilter(this);
            // A one-character field narrower than its character with the
            // frame's padding (the month flags are 10 pixels wide) gives up
            // the padding and centres its character, so it shows whole.
            if (maxLengthFor(c.picture) == 1) {
                edit->setFont(controlFont(c.font));
                if (c.width < edit->fontMetrics().horizontalAdvance('W') + 8) {
                    edit->setTextMargins(-3, 0, -3, 0);
                    edit->setAlignment(Qt::AlignCenter);
                }
            }
            if (!c.prompt.empty()) {
                prompt = new QLabel(QString::fromStdString(c.prompt), canvas);
                prompt->setTextFormat(Qt::PlainText);
                prompt->setObjectName(widgetName(c.id + ":prompt"));
                prompt->setFont(controlFont(c.font));
                int pw = prompt->fontMetrics().horizontalAdvance(prompt->text()) + 4;
                prompt->setGeometry(c.promptColumn, canvasHeight - c.promptRow - c.height, pw,
                                    c.height);
            }
            w = edit;
            break;
        }
        case ControlKind::Button: {
            auto* button = new QPushButton(canvas);
            button->setAutoDefault(false);
            button->setDefault(false);
            // The window's colours for a usable button; one that is not
            // usable keeps the style's grey, so it looks it.
            QPalette pal = button->palette();
            for (auto group : {QPalette::Active, QPalette::Inactive}) {
                if (auto face = colourAt(c.colours, kButtonFace).background)
                    pal.setColor(group, QPalette::Button, *face);
                if (auto text = colourAt(c.colours, kButtonCaption).foreground)
                    pal.setColor(group, QPalette::ButtonText, *text);
            }
            button->setPalette(pal);
            QPixmap bitmap = loadBitmap(imageFolder_, c.imageFile);
            if (!bitmap.isNull()) {
                button->setIcon(QIcon(bitmap));
                button->setIconSize(bitmap.size().boundedTo(QSize(c.width - 4, c.height - 4)));
            }
            connect(button, &QPushButton::clicked, this,
                    [this, id = c.id] { act(UserAction::button(id)); });
            w = button;
            break;
        }
    }
    w->setObjectName(widgetName(c.id));
    w->setFont(controlFont(c.font));
    w->setGeometry(rect);
    if (auto* edit = qobject_cast<QLineEdit*>(w)) {
        // A field of a few characters sized for them alone (a year of four
        // digits 35 pixels wide) gives up the padding that would cut them but
        // keeps its frame, so that it shows where it is while still empty; one
        // character has its own rule above.
        const int chars = edit->maxLength() < 1000 ? edit->maxLength() : 0;
        if (chars > 1 && rect.width() < edit->fontMetrics().averageCharWidth() * chars + 8)
            edit->setTextMargins(-3, 0, -3, 0);
    }
    if (!c.message.empty()) w->setStatusTip(QString::fromStdString(c.message));
    w->show();
    return w;
}

void QtSystemWindow::buildGrid() {
    delete grid_;
    grid_ = nullptr;
    columnWidths_.clear();
    if (!view_.grid) return;
    grid_ = new QTableWidget(canvases_.front());
    grid_->setObjectName("grid");
    new FillParent(grid_, canvases_.front());
    new GridScroller(
        grid_, [this](int row) { report(UserAction::moveTo(row)); },
        [this] { return view_.grid ? view_.grid->currentRow : -1; },
        [this] { return view_.grid ? static_cast<int>(view_.grid->rows.size()) : 0; });
    grid_->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid_->setSelectionMode(QAbstractItemView::SingleSelection);
    grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid_->verticalHeader()->hide();
    // One line of text per row, so a page shows as many rows as fit.
    grid_->verticalHeader()->setDefaultSectionSize(grid_->fontMetrics().height() + 6);
    grid_->lower();
    grid_->show();
    grid_->viewport()->installEventFilter(this);  // the columns fit again as the grid resizes
    connect(grid_, &QTableWidget::currentCellChanged, this,
            [this](int row, int, int previous, int) {
                if (updatingGrid_ || row == previous || !view_.grid) return;
                if (row >= 0 && row < static_cast<int>(view_.grid->rows.size()))
                    report(UserAction::moveTo(row));
            });
}

std::string QtSystemWindow::menuShape(const WindowView& v) const {
    std::string s = v.menuHidden ? "hidden|" : "shown|";
    for (const auto& e : v.menu) s += e.id + '\x1f' + e.caption + '\x1f' + e.statusMessage + '\x1e';
    return s;
}

std::string QtSystemWindow::controlShape(const WindowView& v) const {
    std::string s = v.font + '|' + std::to_string(v.width) + 'x' + std::to_string(v.height) + '|' +
                    std::to_string(v.pageLabels.size()) + (v.grid ? "|grid" : "|") + '\x1e';
    for (const auto& c : v.controls) {
        s += std::to_string(static_cast<int>(c.kind)) + '\x1f' + c.id + '\x1f' +
             std::to_string(c.page) + '\x1f' + std::to_string(c.row) + ',' +
             std::to_string(c.column) + ',' + std::to_string(c.height) + ',' +
             std::to_string(c.width) + '\x1f' + c.font + '\x1f' + c.picture + '\x1f' + c.prompt +
             '\x1f' + std::to_string(c.promptRow) + ',' + std::to_string(c.promptColumn) + '\x1f' +
             c.message + '\x1f';
        for (const auto& col : c.colours) s += col + ',';
        if (c.kind == ControlKind::Button) s += '\x1f' + c.imageFile;
        s += '\x1e';
    }
    return s;
}

void QtSystemWindow::apply(const WindowView& fresh) {
    bool menuChanged = menuShape(fresh) != menuShape(view_);
    bool controlsChanged = controlShape(fresh) != controlShape(view_);
    bool pagesChanged = fresh.width != view_.width || fresh.height != view_.height ||
                        fresh.pageLabels != view_.pageLabels || fresh.colours != view_.colours ||
                        fresh.font != view_.font;
    view_ = fresh;
    setWindowTitle(QString::fromStdString(view_.title));
    if (pagesChanged) {
        windowFont_ = defaultWindowFont();
        if (auto f = parseFont(view_.font)) windowFont_ = fontFor(*f, windowFont_);
        controls_.clear();  // their widgets go with the old pages
        grid_ = nullptr;
        canvases_.clear();
        tabs_ = nullptr;
        buildPages();
        controlsChanged = true;
    }
    if (menuChanged) buildMenu();
    if (controlsChanged) {
        buildControls();
        buildGrid();
    }
    updateMenuStates();
    for (std::size_t i = 0; i < controls_.size(); ++i)
        updateControl(controls_[i], view_.controls[i]);
    updateGrid();
    showFocus();
}

bool QtSystemWindow::hasFields() const {
    return std::any_of(controls_.begin(), controls_.end(),
                       [](const ShownControl& c) { return c.view.kind == ControlKind::Field; });
}

// The cursor where the runtime put it: the field's text, selected so that
// typing replaces it. Only when the runtime put it there afresh: otherwise the
// person may be typing. A window without fields gives the focus to its first
// usable button.
void QtSystemWindow::showFocus() {
    if (view_.focus.empty()) {
        focusSerial_ = view_.focusSerial;
        if (hasFields()) return;
        QWidget* now = focusWidget();
        if (now && now->isEnabled() && now->focusPolicy() != Qt::NoFocus) return;
        for (auto& c : controls_)
            if (qobject_cast<QPushButton*>(c.widget) && c.widget->isEnabled()) {
                c.widget->setFocus(Qt::OtherFocusReason);
                return;
            }
        return;
    }
    if (view_.focusSerial == focusSerial_) return;
    focusSerial_ = view_.focusSerial;
    const int i = focusField();
    if (i < 0) return;
    auto* edit = static_cast<QLineEdit*>(controls_[i].widget);
    edit->setText(QString::fromStdString(view_.controls[i].editText));
    edit->selectAll();
    edit->setFocus(Qt::OtherFocusReason);
    paintField(edit, true);
}

int QtSystemWindow::shownField(const QObject* widget) const {
    for (std::size_t i = 0; i < controls_.size(); ++i)
        if (controls_[i].widget == widget && controls_[i].view.kind == ControlKind::Field)
            return static_cast<int>(i);
    return -1;
}

int QtSystemWindow::focusField() const {
    if (view_.focus.empty()) return -1;
    for (std::size_t i = 0; i < controls_.size(); ++i)
        if (sameId(view_.controls[i].id, view_.focus))
            return qobject_cast<QLineEdit*>(controls_[i].widget) ? static_cast<int>(i) : -1;
    return -1;
}

std::optional<FieldEdit> QtSystemWindow::pendingEdit() const {
    const int i = focusField();
    if (i < 0) return std::nullopt;
    const std::string text = static_cast<QLineEdit*>(controls_[i].widget)->text().toStdString();
    if (text == view_.controls[i].editText) return std::nullopt;
    return FieldEdit{view_.focus, text};
}

// The field with the cursor of a data-entry pass stands out in its focus
// colour (the third of its list, a light yellow when it has none); the others
// keep their own.
void QtSystemWindow::paintField(QWidget* edit, bool focused) {
    const int i = shownField(edit);
    if (i < 0) return;
    if (focused)
        frameField(edit);
    else if (focusFrame_ && focusFrame_->property("field").value<QObject*>() == edit)
        frameField(nullptr);
    const auto& colours = view_.controls[i].colours;
    QPalette pal = QApplication::palette(edit);
    ColourPair c = focused ? colourAt(colours, kFieldFocusColour) : restingFieldColour(colours);
    if (focused && !c.background) c = {QColor(Qt::black), QColor(255, 255, 170)};
    if (c.foreground) pal.setColor(QPalette::Text, *c.foreground);
    if (c.background) pal.setColor(QPalette::Base, *c.background);
    edit->setPalette(pal);
}

// A field's colours may be those of its neighbours (a field whose focus colour
// is the yellow of the subtotal displays beside it): the frame tells the field
// with the cursor from every other control whatever the colours.
void QtSystemWindow::frameField(QWidget* edit) {
    if (!edit) {
        if (focusFrame_) focusFrame_->hide();
        return;
    }
    QWidget* canvas = edit->parentWidget();
    if (!focusFrame_)
        focusFrame_ = new FocusFrame(canvas);
    else if (focusFrame_->parentWidget() != canvas)
        focusFrame_->setParent(canvas);
    const int m = FocusFrame::kWidth;
    focusFrame_->setGeometry(edit->geometry().adjusted(-m, -m, m, m));
    focusFrame_->setProperty("field", QVariant::fromValue(static_cast<QObject*>(edit)));
    focusFrame_->raise();
    focusFrame_->show();
}

void QtSystemWindow::returnKeyboard() {
    if (QApplication::activePopupWidget()) return;  // a menu is still open
    QWidget* bar = menuWidget();
    QWidget* now = focusWidget();
    const bool onBar = now && bar && (now == bar || bar->isAncestorOf(now));
    if (!now || onBar || !now->isVisible() || !now->isEnabled()) {
        QWidget* home = nullptr;
        if (const int i = focusField(); i >= 0)
            home = controls_[i].widget;
        else if (grid_)
            home = grid_;
        else if (keyboardHome_ && keyboardHome_->isVisible() && keyboardHome_->isEnabled())
            home = keyboardHome_;
        if (home)
            home->setFocus(Qt::OtherFocusReason);
        else if (onBar)
            now->clearFocus();  // the window itself takes the keys
    }
    showStatus();
}

void QtSystemWindow::showStatus() {
    if (qobject_cast<QMenu*>(QApplication::activePopupWidget())) return;
    QWidget* now = focusWidget();
    QWidget* bar = menuWidget();
    const QString text =
        now && (!bar || (now != bar && !bar->isAncestorOf(now))) ? now->statusTip() : QString();
    if (text.isEmpty())
        statusBar()->clearMessage();
    else
        statusBar()->showMessage(text);
}

bool QtSystemWindow::event(QEvent* event) {
    // The mouse passing over a control, or a menu closing, would leave its
    // own message on the status line; the line keeps that of the control with
    // the keyboard. The entries of an open menu show theirs.
    if (event->type() == QEvent::StatusTip &&
        !qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
        showStatus();
        return true;
    }
    return QMainWindow::event(event);
}

bool QtSystemWindow::eventFilter(QObject* watched, QEvent* event) {
    if (grid_ && watched == grid_->viewport() && event->type() == QEvent::Resize && view_.grid) {
        fitColumns(*view_.grid);
        // Room for more rows or for fewer: the runtime reads the page again.
        if (roomGiven_ > 0 && view_.grid->currentRow >= 0 && measureRoom() != roomGiven_)
            report(UserAction::moveTo(view_.grid->currentRow));
    }
    const int i = shownField(watched);
    if (i < 0) return QMainWindow::eventFilter(watched, event);
    auto* edit = static_cast<QLineEdit*>(controls_[i].widget);
    const ControlView& field = view_.controls[i];
    auto leaving = [&](QLineEdit* from, const ControlView& v, UserAction::Move how,
                       const std::string& target) {
        const std::string text = from->text().toStdString();
        report(UserAction::leaveField(v.id, text, text != v.editText, how, target));
    };
    switch (event->type()) {
        case QEvent::KeyPress: {
            auto* key = static_cast<QKeyEvent*>(event);
            const auto mods = key->modifiers() & ~Qt::KeypadModifier;
            const bool enter = (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
                               mods == Qt::NoModifier;
            const bool tab = key->key() == Qt::Key_Tab && mods == Qt::NoModifier;
            const bool backTab = key->key() == Qt::Key_Backtab;
            if (!enter && !tab && !backTab) return false;
            // Outside a data-entry pass Tab moves as Qt moves it; Enter still
            // hands over what was typed.
            if (view_.focus.empty() && !enter) return false;
            leaving(edit, field, backTab ? UserAction::Move::Previous : UserAction::Move::Next, {});
            return true;
        }
        case QEvent::FocusIn: {
            paintField(edit, !view_.focus.empty());
            const auto reason = static_cast<QFocusEvent*>(event)->reason();
            if (view_.focus.empty() || sameId(field.id, view_.focus) ||
                reason != Qt::MouseFocusReason)
                return false;
            // A click into another field: the field being edited is left for it.
            if (const int from = focusField(); from >= 0)
                leaving(static_cast<QLineEdit*>(controls_[from].widget), view_.controls[from],
                        UserAction::Move::To, field.id);
            return false;
        }
        case QEvent::FocusOut:
            paintField(edit, false);
            return false;
        default:
            return false;
    }
}

void QtSystemWindow::updateMenuStates() {
    for (const auto& e : view_.menu) {
        auto it = actions_.find(e.id);
        if (it == actions_.end()) continue;
        it->second->setVisible(e.state != MenuState::Hidden);
        it->second->setEnabled(e.state == MenuState::Usable);
    }
}

void QtSystemWindow::updateControl(ShownControl& shown, const ControlView& fresh) {
    QWidget* w = shown.widget;
    w->setEnabled(fresh.active);
    if (shown.prompt) shown.prompt->setEnabled(fresh.active);
    // The field with the cursor is filled by showFocus, only when the cursor
    // is put there; what it showed before stays recorded, so that the field is
    // filled again once the cursor leaves it.
    if (fresh.kind == ControlKind::Field && !view_.focus.empty() && sameId(fresh.id, view_.focus))
        return;
    // A field just left may still show what was typed ("3") where the
    // runtime now holds its own form of it ("03").
    const bool typedOver = fresh.kind == ControlKind::Field &&
                           static_cast<QLineEdit*>(w)->text().toStdString() != fresh.editText;
    const bool changed = !shown.filled || shown.view.text != fresh.text ||
                         shown.view.editText != fresh.editText ||
                         shown.view.imageFile != fresh.imageFile || typedOver;
    shown.filled = true;
    if (!changed) return;
    shown.view = fresh;
    switch (fresh.kind) {
        case ControlKind::Text:
            static_cast<QLabel*>(w)->setText(QString::fromStdString(fresh.text));
            placeText(shown);
            break;
        case ControlKind::Display: {
            auto* label = static_cast<QLabel*>(w);
            if (fresh.imageStyle != 0 || !fresh.imageFile.empty()) {
                // A picture: scaled into its place; a missing file leaves the place empty.
                QPixmap bitmap = loadBitmap(imageFolder_, fresh.imageFile);
                if (bitmap.isNull())
                    label->clear();
                else
                    label->setPixmap(bitmap.scaled(fresh.width, fresh.height, Qt::KeepAspectRatio,
                                                   Qt::SmoothTransformation));
            } else {
                label->setText(QString::fromStdString(fresh.text));
                placeText(shown);
            }
            break;
        }
        case ControlKind::Field: {
            auto* edit = static_cast<QLineEdit*>(w);
            QString text = QString::fromStdString(fresh.editText);
            if (edit->text() != text) edit->setText(text);
            break;
        }
        case ControlKind::Button: {
            auto* button = static_cast<QPushButton*>(w);
            QString caption = qtCaption(fresh.text);
            button->setToolTip(QString(caption).remove('&'));
            // With a bitmap the caption shows only where it fits beside it.
            if (!button->icon().isNull()) {
                QFontMetrics fm(button->font());
                int need = button->iconSize().width() +
                           fm.horizontalAdvance(QString(caption).remove('&')) + 12;
                button->setText(need <= fresh.width ? caption : QString());
            } else {
                button->setText(caption);
            }
            // The hot key works also where the caption does not show.
            button->setShortcut(QKeySequence::mnemonic(caption));
            break;
        }
        case ControlKind::Box:
            break;
    }
}

// A text keeps its place; when its face is wider than the one it was laid out
// for, the label grows to the right (never past the window) rather than cut it.
void QtSystemWindow::placeText(ShownControl& shown) {
    auto* label = static_cast<QLabel*>(shown.widget);
    QWidget* canvas = label->parentWidget();
    int need = label->fontMetrics().horizontalAdvance(label->text()) + 4;
    int width = std::max(shown.view.width, std::min(need, canvas->width() - shown.view.column));
    label->resize(width, shown.view.height);
}

int QtSystemWindow::measureRoom() const {
    if (!grid_ || !view_.grid) return 0;
    const int height = grid_->viewport()->height();
    const int row = grid_->verticalHeader()->defaultSectionSize();
    if (height <= 0 || row <= 0) return 0;
    return std::max(1, height / row - (hasFooter(*view_.grid) ? 1 : 0));
}

int QtSystemWindow::gridRoom() {
    roomGiven_ = measureRoom();
    return roomGiven_;
}

void QtSystemWindow::updateGrid() {
    if (!grid_ || !view_.grid) return;
    const BrowseView& g = *view_.grid;
    updatingGrid_ = true;
    const bool footer = hasFooter(g);
    grid_->setColumnCount(static_cast<int>(g.columns.size()));
    grid_->setRowCount(static_cast<int>(g.rows.size()) + (footer ? 1 : 0));
    QStringList headers;
    for (const auto& col : g.columns) headers << QString::fromStdString(col.header);
    fitColumns(g);
    grid_->setHorizontalHeaderLabels(headers);
    grid_->setShowGrid(g.rowLineSeparator);
    std::vector<Qt::Alignment> align(g.columns.size());
    for (std::size_t c = 0; c < g.columns.size(); ++c)
        align[c] = (numericColumn(g, c) ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter;
    for (std::size_t r = 0; r < g.rows.size(); ++r)
        for (std::size_t c = 0; c < g.columns.size() && c < g.rows[r].size(); ++c) {
            auto* item = new QTableWidgetItem(QString::fromStdString(g.rows[r][c]));
            item->setTextAlignment(align[c]);
            grid_->setItem(static_cast<int>(r), static_cast<int>(c), item);
        }
    if (footer) {
        int row = static_cast<int>(g.rows.size());
        QFont bold = grid_->font();
        bold.setBold(true);
        for (std::size_t c = 0; c < g.columns.size(); ++c) {
            const auto& col = g.columns[c];
            auto* item =
                new QTableWidgetItem(QString::fromStdString(col.totalled ? col.total : col.footer));
            item->setFlags(Qt::ItemIsEnabled);
            item->setFont(bold);
            item->setTextAlignment(align[c]);
            grid_->setItem(row, static_cast<int>(c), item);
        }
    }
    if (g.currentRow >= 0 && g.currentRow < static_cast<int>(g.rows.size()))
        grid_->setCurrentCell(g.currentRow, std::max(grid_->currentColumn(), 0));
    else
        grid_->clearSelection();
    updatingGrid_ = false;
}

// A column is as wide as its heading and as the widest text its picture gave
// on the rows shown (capitals are wider than the digits a width in characters
// would measure), and never narrower than before, so it does not jump while
// the grid scrolls. When the columns together are wider than the grid, the
// long texts (descriptions) give up room, the widest first, down to their
// heading, so that the amounts and their totals stay in view; codes and
// figures are never cut.
void QtSystemWindow::fitColumns(const BrowseView& g) {
    constexpr int kLongText = 20;  // characters
    QStringList headers;
    for (const auto& col : g.columns) headers << QString::fromStdString(col.header);
    QFontMetrics fm(grid_->font());
    QFont bold = grid_->horizontalHeader()->font();
    bold.setBold(true);
    QFontMetrics heading(bold);
    QFont boldCells = grid_->font();
    boldCells.setBold(true);
    QFontMetrics totals(boldCells);
    const std::size_t n = g.columns.size();
    columnWidths_.resize(n, 0);
    std::vector<int> floor(n);
    for (std::size_t c = 0; c < n; ++c) {
        floor[c] = heading.horizontalAdvance(headers[static_cast<int>(c)]) + 16;
        int need = floor[c];
        // Leading blanks stay: a figure is drawn to the right with them.
        auto widen = [&](const std::string& text, const QFontMetrics& metrics) {
            const std::size_t end = text.find_last_not_of(' ');
            if (end == std::string::npos) return;
            need = std::max(
                need,
                metrics.horizontalAdvance(QString::fromStdString(text.substr(0, end + 1))) + 14);
        };
        for (const auto& row : g.rows)
            if (c < row.size()) widen(row[c], fm);
        widen(g.columns[c].total, totals);  // the totals are bold
        widen(g.columns[c].footer, totals);
        columnWidths_[c] = std::max(columnWidths_[c], need);
    }
    std::vector<int> widths = columnWidths_;
    const int room = grid_->viewport()->width();
    int total = 0;
    for (int w : widths) total += w;
    while (room > 0 && total > room) {
        std::size_t widest = n;
        for (std::size_t c = 0; c < n; ++c)
            if (g.columns[c].width >= kLongText && !numericColumn(g, c) && widths[c] > floor[c] &&
                (widest == n || widths[c] > widths[widest]))
                widest = c;
        if (widest == n) break;
        const int give = std::min(total - room, widths[widest] - floor[widest]);
        widths[widest] -= give;
        total -= give;
    }
    for (std::size_t c = 0; c < n; ++c) grid_->setColumnWidth(static_cast<int>(c), widths[c]);
}

QWidget* QtSystemWindow::control(const std::string& id) const {
    for (const auto& c : controls_)
        if (sameId(c.view.id, id)) return c.widget;
    return nullptr;
}

QAction* QtSystemWindow::menuAction(const std::string& entryId) const {
    auto it = actions_.find(entryId);
    return it == actions_.end() ? nullptr : it->second;
}

QWidget* QtSystemWindow::canvas(int page) const {
    if (page < 1 || page > static_cast<int>(canvases_.size())) return nullptr;
    return canvases_[page - 1];
}

void QtSystemWindow::closeEvent(QCloseEvent* event) {
    // The frame's close box asks; the runtime decides whether the window goes.
    event->ignore();
    report(UserAction::close());
}

void QtSystemWindow::report(const UserAction& action) {
    if (onAction) onAction(action);
}

void QtSystemWindow::act(const UserAction& action) {
    UserAction a = action;
    const bool abandons = a.kind == UserAction::Kind::Close || a.kind == UserAction::Kind::Row ||
                          a.kind == UserAction::Kind::Field ||
                          (a.kind == UserAction::Kind::Action && a.code == "esc");
    if (!abandons) a.pending = pendingEdit();
    report(a);
}

}  // namespace corvenzia
