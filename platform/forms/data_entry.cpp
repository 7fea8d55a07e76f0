#include "platform/forms/data_entry.h"

#include <algorithm>
#include <exception>
#include <map>

#include "platform/data/db.h"
#include "platform/data/dictionary.h"
#include "platform/data/table.h"
#include "platform/data/table_place.h"
#include "platform/data/workspace.h"
#include "platform/forms/browse.h"
#include "platform/forms/context.h"
#include "platform/forms/event_loop.h"
#include "platform/forms/menu.h"
#include "platform/forms/messages.h"
#include "platform/runtime/functions.h"
#include "platform/runtime/picture.h"
#include "platform/runtime/utf8.h"

namespace corvenzia {

namespace {

// ---------------------------------------------------------------------------
// The cursor of the data entry, per window.
// ---------------------------------------------------------------------------

struct EntryState {
    int focus = -1;   // index into the window's edited fields; -1: none
    bool top = true;  // the next pass starts on the first field
};

std::map<int, EntryState>& entries() {
    static std::map<int, EntryState> m;
    return m;
}

std::vector<GetControl*> editedFields(WindowObject& w) {
    std::vector<GetControl*> out;
    for (auto& c : w.W_CONTROL)
        if (auto* g = std::get_if<GetControl>(&c)) out.push_back(g);
    return out;
}

bool sameId(const std::string& a, const std::string& b) { return UPPER(a) == UPPER(b); }

bool activeField(const GetControl& g) { return !g.active || g.active(); }
bool valid(const GetControl& g, int n) { return !g.valid || g.valid(n); }

// The first field from `from` on that is active and whose pre-step accepts it.
int enterFrom(std::vector<GetControl*>& fields, int from) {
    for (int i = std::max(from, 0); i < static_cast<int>(fields.size()); ++i)
        if (activeField(*fields[i]) && valid(*fields[i], 1)) return i;
    return -1;
}

void showFocus(WindowObject& w, std::vector<GetControl*>& fields, int focus) {
    w.rt.focus = focus >= 0 ? fields[focus]->id : std::string();
}

std::string padTo(std::string text, int width) {
    auto chars = utf8Chars(text);
    if (static_cast<int>(chars.size()) > width) return text.substr(0, utf8Offset(text, width));
    return text + std::string(width - chars.size(), ' ');
}

std::string segmentText(const Value& v) {
    if (v.isDate()) return DTOS(v.date());
    if (v.isNumber()) return v.number().toString();
    return v.text();
}

const std::string kSkipHeader = "globalexp";

}  // namespace

// ---------------------------------------------------------------------------
// TBGET
// ---------------------------------------------------------------------------

void TBGETTOP(const WindowPtr& w, bool) {
    if (w) entries()[w->rt.handle].top = true;
}

std::string entryFocus(const WindowObject& w) { return w.rt.focus; }

bool TBGET(const WindowPtr& w, const LogicalBlock& dcc, const std::string& cState) {
    (void)cState;  // the fields' own blocks read the window's state
    if (!w) return false;
    EntryState& st = entries()[w->rt.handle];
    std::vector<GetControl*> fields = editedFields(*w);
    const int count = static_cast<int>(fields.size());
    // The cursor goes into field i (-1: none); the screen shows the field's
    // text afresh, also when the cursor stays where it was.
    auto putCursor = [&](int i) {
        // What the field's procedure made of it on entering (a total summed),
        // drawn before the cursor moves there.
        if (i >= 0) TBDISREF(w, fields[i]->id);
        st.focus = i;
        w->rt.refusedText.reset();
        ++w->rt.focusSerial;
        showFocus(*w, fields, st.focus);
    };
    // Back into the field the cursor is in, after a refusal: what was typed
    // stays in the editor (refusedText, or the buffer that took it).
    auto stay = [&] { ++w->rt.focusSerial; };
    if (st.top || st.focus >= count) {
        st.top = false;
        putCursor(enterFrom(fields, 0));
    } else {
        putCursor(st.focus);
    }

    auto leave = [&](bool result, const std::string& code) {
        ctx().Act = code;
        w->rt.focus.clear();
        w->rt.refusedText.reset();
        refreshOnScreen(*w);
        return result;
    };
    // The check pass: every field with 3, then the form's own check; the first
    // refusal puts the cursor on its field.
    auto accepted = [&]() {
        for (int i = 0; i < count; ++i)
            if (!valid(*fields[i], 3)) {
                putCursor(i);
                return false;
            }
        return !dcc || dcc();
    };
    auto indexOf = [&](const std::string& id) {
        for (int k = 0; k < count; ++k)
            if (sameId(fields[k]->id, id)) return k;
        return -1;
    };
    // Reads `text` into field i through its edit picture; a code of digits
    // under a zero-filling display picture is stored as that picture shows
    // it. A refused text is reported and stays in the editor.
    auto take = [&](int i, const std::string& text) {
        GetControl& g = *fields[i];
        Value::Kind kind = g.getSet().isNone() ? Value::Kind::Text : g.getSet().kind();
        PictureInput in = parsePictureInput(text, g.editPicture, kind);
        if (!in) {
            DBMSGERR(in.error);
            if (i == st.focus) w->rt.refusedText = text;
            TBDISREF(w, g.id);
            return false;
        }
        Value v = *in.value;
        if (v.isText()) {
            const Picture shown(g.displayPicture);
            if (shown.zeroFill()) v = Value(shown.zeroFilled(v.text()));
        }
        if (i == st.focus) w->rt.refusedText.reset();
        g.getSet(v);
        TBDISREF(w, g.id);
        return true;
    };
    // The first field after (step 1) or before (step -1) field `from` that is
    // active and whose pre-step accepts it; past the last or the first field
    // the cursor stays where it is.
    auto nextFrom = [&](int from, int step) {
        for (int i = from + step; i >= 0 && i < count; i += step)
            if (activeField(*fields[i]) && valid(*fields[i], 1)) return i;
        return from;
    };
    auto typed = [&](const UserAction& a) {
        int i = indexOf(a.id);
        if (i < 0 || !activeField(*fields[i])) return;
        if (i != st.focus) {
            // A field typed without the cursor in it: leaving the field with
            // the cursor, then entering that one.
            if (st.focus >= 0 && !valid(*fields[st.focus], 2)) return stay();
            if (!valid(*fields[i], 1)) {
                DBMSGERR("Il campo " + fields[i]->id + " non è modificabile");
                return stay();
            }
            putCursor(i);
        }
        if (a.edited && !take(i, a.text)) return stay();
        const bool left = valid(*fields[i], 2);
        // What the field's procedure made of it on leaving, the volatile
        // displays (subtotals) and the displays of no refresh group (a type's
        // text), which read the buffers too.
        TBDISREF(w, fields[i]->id);
        TBDISITM(w, "");
        redrawUngroupedDisplays(w);
        if (!left) return stay();
        switch (a.move) {
            case UserAction::Move::Next:
                return putCursor(nextFrom(i, 1));
            case UserAction::Move::Previous:
                return putCursor(nextFrom(i, -1));
            case UserAction::Move::To: {
                int t = indexOf(a.target);
                if (t < 0 || t == i) return stay();
                if (!activeField(*fields[t]) || !valid(*fields[t], 1)) {
                    DBMSGERR("Il campo " + fields[t]->id + " non è modificabile");
                    return stay();
                }
                return putCursor(t);
            }
        }
    };
    // The text of the field being edited, handed over with an action: read
    // and checked as when the field is left, the cursor staying in it. False
    // when it was refused: the action is not taken.
    auto handOver = [&](const UserAction& a) {
        if (!a.pending || st.focus < 0 || !sameId(fields[st.focus]->id, a.pending->field))
            return true;
        if (take(st.focus, a.pending->text) && valid(*fields[st.focus], 2)) return true;
        stay();
        return false;
    };
    // What an action code does during the entry: Esc abandons, "wri" and
    // "new" confirm, any other runs its menu entry when it is reachable.
    auto code = [&](const std::string& c, bool& done, bool& result) {
        if (c == "esc") {
            done = true;
            result = leave(false, c);
            return;
        }
        if (c == "wri" || c == "new") {
            ctx().Act = c;
            if (accepted()) {
                done = true;
                result = leave(true, c);
            }
            return;
        }
        const MenuEntry* e = findByActionCode(w->W_MENUARRAY, c);
        if (e && effectiveState(w->W_MENUARRAY, *e) != 3 && e->action) {
            ctx().Act = c;
            e->action();
        }
    };

    for (;;) {
        bool done = false, result = false;
        std::string queued;
        if (takeQueuedAction(queued)) {
            code(queued, done, result);
            if (done) return result;
            continue;
        }
        refreshOnScreen(*w);
        UserAction a = screen().waitAction(w->rt.handle);
        switch (a.kind) {
            case UserAction::Kind::Action:
                if (a.code != "esc" && !handOver(a)) break;
                code(a.code, done, result);
                break;
            case UserAction::Kind::Close:
                code("esc", done, result);
                break;
            case UserAction::Kind::Field:
                typed(a);
                break;
            case UserAction::Kind::Button: {
                Control* c = findControl(*w, a.id);
                auto* b = c ? std::get_if<ButtonControl>(c) : nullptr;
                if (!b || (b->active && !b->active()) || !b->action) break;
                b->action();
                // A button that abandons the entry takes nothing typed; any
                // other acts on the text being edited, or not at all.
                std::string next;
                if (peekQueuedAction(next) && next == "esc") break;
                if (!handOver(a)) clearQueuedActions();
                break;
            }
            case UserAction::Kind::Menu:
            case UserAction::Kind::HotKeys: {
                const MenuEntry* e = a.kind == UserAction::Kind::Menu
                                         ? findMenuEntry(w->W_MENUARRAY, a.id)
                                         : findByHotKeys(w->W_MENUARRAY, a.text);
                if (!e || effectiveState(w->W_MENUARRAY, *e) != 1) break;
                if (e->actionCode != "esc" && !handOver(a)) break;
                if (!e->actionCode.empty())
                    code(e->actionCode, done, result);
                else if (e->action)
                    e->action();
                break;
            }
            case UserAction::Kind::Row:
                break;
        }
        if (done) return result;
    }
}

// ---------------------------------------------------------------------------
// Inherited values and keys
// ---------------------------------------------------------------------------

void TBINH(const WindowPtr& w, const Array& aInh, int when) {
    if (!w || !aInh) return;
    for (const Value& pair : *aInh) {
        if (!pair.isArray() || pair.array()->size() < 2) continue;
        const std::string field = (*pair.array())[0].text();
        const Value& v = (*pair.array())[1];
        if (when == 1) {
            if (Control* c = findControl(*w, field))
                if (auto* g = std::get_if<GetControl>(c)) g->getSet(v);
        } else if (when == 2) {
            FIELDPUT(field, v);
        }
    }
}

Value TBPKEXP(const WindowPtr& w) {
    if (!w) return Value(std::string());
    std::string key;
    for (const KeySegment& s : w->W_PRIMARYKEY) {
        if (s.field == kSkipHeader) continue;
        key += padTo(segmentText(s.getSet()), s.width);
    }
    return Value(key);
}

bool DDPKCHK(int order, const Value& key, const Value&, const std::string& cState) {
    Table& t = workspace().current();
    const std::string wanted = KeyExpression::fromValue(key);
    bool taken = false;
    {
        KeepPlace keep(t);
        const bool self = cState == "m" && !t.eof();
        const uint32_t own = t.recNo();
        t.setOrder(order);
        // A key shorter than the order's is a prefix of it, as a seek by it is.
        auto holds = [&] { return t.keyOf(order).compare(0, wanted.size(), wanted) == 0; };
        // While modifying, the key the row itself holds is free for it, also
        // when other rows share it.
        if (!(self && holds()))
            for (bool at = t.seek(wanted); at && !t.eof(); t.skip(1)) {
                if (!holds()) break;
                if (self && t.recNo() == own) continue;
                taken = true;
                break;
            }
    }
    if (taken) DBMSGERR("Chiave già presente in archivio//" + RTRIM(key.text()));
    return !taken;
}

bool DFPKNEW(const GetSetBlock& block, int order, const std::string& field,
             const std::vector<KeySegment>& primaryKey, int) {
    Table& t = workspace().current();
    std::string lead;
    int width = 0;
    for (const KeySegment& s : primaryKey) {
        if (s.field == kSkipHeader) continue;
        if (sameId(s.field, field)) {
            width = s.width;
            break;
        }
        lead += padTo(segmentText(s.getSet()), s.width);
    }
    if (width == 0) return false;
    Decimal highest;
    {
        KeepPlace keep(t);
        t.setOrder(order);
        const std::string bytes = KeyExpression::fromValue(Value(lead));
        for (bool at = t.seek(bytes); at && !t.eof(); t.skip(1)) {
            if (t.keyOf(order).compare(0, bytes.size(), bytes) != 0) break;
            Decimal v = VAL(t.get(field).text());
            if (v > highest) highest = v;
        }
    }
    block(Value(STRZERO(highest + Decimal(1), width)));
    return true;
}

// ---------------------------------------------------------------------------
// Searches and moves
// ---------------------------------------------------------------------------

void DDKEY() {
    Table& t = workspace().current();
    const int order = t.order() != 0 ? t.order() : (t.def().order(1) ? 1 : 0);
    if (order == 0) {
        DBMSGERR("La tabella " + t.name() + " non ha una chiave su cui cercare");
        return;
    }
    std::optional<std::string> typed =
        screen().askText("Ricerca per " + t.def().order(order)->key.text(), "", "");
    if (!typed || typed->empty()) return;
    uint32_t found = 0;
    {
        KeepPlace keep(t);
        t.setOrder(order);
        if (t.seekValue(Value(*typed)) || t.seekValue(Value(utf8Upper(*typed)))) found = t.recNo();
    }
    if (found)
        t.goTo(found);
    else
        DBMSGERR("Nessun record con la chiave cercata//" + *typed);
}

void DDWIN() {
    Table& t = workspace().current();
    const int order = t.order() != 0 ? t.order() : (t.def().order(1) ? 1 : 0);
    PickList list;
    list.title = t.name();
    for (const auto& f : t.def().fields) list.headers.push_back(f.name);
    std::vector<uint32_t> recs;
    {
        // Up to a hundred rows before the current one and a hundred after it.
        KeepPlace keep(t);
        const bool atEnd = t.eof();
        if (order != 0) t.setOrder(order);
        if (atEnd) t.goTop();
        std::vector<uint32_t> before;
        const uint32_t here = t.recNo();
        for (int i = 0; i < 100 && !t.eof(); ++i) {
            t.skip(-1);
            if (t.bof()) break;
            before.push_back(t.recNo());
        }
        recs.assign(before.rbegin(), before.rend());
        t.goTo(here);
        for (int i = 0; i < 101 && !t.eof(); ++i, t.skip(1)) recs.push_back(t.recNo());
        list.current = static_cast<int>(before.size());
        for (uint32_t r : recs) {
            t.goTo(r);
            std::vector<std::string> row;
            for (const auto& f : t.def().fields) row.push_back(TRANSFORM(t.get(f.name), ""));
            list.rows.push_back(std::move(row));
        }
    }
    if (recs.empty()) {
        DBMSGERR("La tabella " + t.name() + " non ha record");
        return;
    }
    if (auto picked = screen().pickFromList(list))
        if (*picked >= 0 && *picked < static_cast<int>(recs.size())) t.goTo(recs[*picked]);
}

void TBDOWN(const WindowPtr& w) {
    Table* t = w ? boundTableOf(*w) : nullptr;
    if (!t || t->eof()) return;
    ScopeCursor c(*t, w->rt.scope);
    c.next();
}

void TBUP(const WindowPtr& w) {
    Table* t = w ? boundTableOf(*w) : nullptr;
    if (!t) return;
    ScopeCursor c(*t, w->rt.scope);
    if (t->eof())
        c.last();
    else
        c.prev();
}

void TBTOP(const WindowPtr& w) {
    Table* t = w ? boundTableOf(*w) : nullptr;
    if (!t) return;
    ScopeCursor c(*t, w->rt.scope);
    c.first();
}

void TBBOTTOM(const WindowPtr& w) {
    Table* t = w ? boundTableOf(*w) : nullptr;
    if (!t) return;
    ScopeCursor c(*t, w->rt.scope);
    c.last();
}

// ---------------------------------------------------------------------------
// The form variant
// ---------------------------------------------------------------------------

void FormModule::actInFormArea() {
    if (hasWorkspace() && workspace().table(formTable()))
        WITH_AREA(formTable(), [this] { Act(); });
    else
        Act();
}

void FormModule::activate(const ExeArgs& args, const std::string& cClose) {
    actInFormArea();
    if (args.cMode.value_or("i") == "i")
        TBSETKEY(oWin, args.nTbOrd, args.bTbKey, args.bTbFlt, args.bTbBrk);
    TBCONFIG(oWin);
    Ink();
    End(cClose);
}

void FormModule::Ink() {
    if (cState != "i") {
        lastGet = Get(cState);
        return;
    }
    while (!lBreak) {
        Get(cState);
        std::string cCho = TBINK(oWin);
        if (!cCho.empty()) DFMENUBLOCK(oWin->W_MENUARRAY, cCho)();
    }
}

// "#" redraws every control, those of no display group too (a form's type
// text).
void FormModule::Upw(const std::string& cDisGrp) { TBDISITM(oWin, cDisGrp); }

bool FormModule::Get(const std::string& nGetState) {
    const std::string table = formTable();
    DBSELECTAREA(table);
    cState = nGetState;
    nRec = RECNO();
    const long startRec = nRec;
    const bool startedAtEnd = DBEOF();
    // Decided once per cycle, whatever the field defaults do to the buffers.
    const bool view = viewOnly();
    bool lRet = false;
    // Whatever ends the edit early (a value of the row that cannot be read),
    // the row's lock goes with it.
    struct ReleaseOnThrow {
        const std::string& table;
        const int pending = std::uncaught_exceptions();
        ~ReleaseOnThrow() {
            if (std::uncaught_exceptions() == pending) return;
            try {
                DBSELECTAREA(table);
                DFNET("unl");
            } catch (const std::exception&) {
            }
        }
    } release{table};

    if (cState == "a") {
        DBGOBOTTOM();
        DBSKIP(1);
    }
    if (cState == "m") {
        if (DBEOF()) {
            cState = "i";
        } else if (!view) {
            if (!DFNET("rec")) {
                cState = "i";
                DBMSGERR(rowInUseText());
            } else if (const std::string gone = rowDeletedText(); !gone.empty() && DFISDEL()) {
                DFNET("unl");
                cState = "i";
                DBMSGERR(gone);
            }
        }
    }
    for (const auto& b : bufferFields())
        *b.buffer = cState == "a" && b.addDefault ? *b.addDefault : FIELDGET(b.field);
    if (cState == "a") {
        addDefaults();
        TBINH(oWin, aInh, 1);
    }
    Upw("#");
    if (cState == "i") return true;

    TBGETTOP(oWin, cState == "m");
    while (TBGET(
        oWin, [this] { return Dcc(); }, cState)) {
        if (view) {
            DBMSGERR(viewOnlyText());
            ctx().Act = "esc";  // nothing was saved: the opener takes nothing in
            break;
        }
        DBSELECTAREA(table);
        const Saved r = save();
        if (r == Saved::Retry) continue;
        lRet = r == Saved::Yes;
        break;
    }
    DBSELECTAREA(table);
    if (lRet || cState != "a")
        DBGOTO(lRet ? nRec : startRec);
    else if (startedAtEnd)
        DBGOTO(LASTREC() + 1);
    else
        DBGOTO(startRec);
    DFNET("unl");
    cState = "i";
    return lRet;
}

FormModule::Saved FormModule::save() {
    const std::string table = formTable();
    bool fileLocked = false, appended = false;
    try {
        if (cState == "a") {
            if (!DDFILELOCK("lok", table)) {
                // Nothing is written and the typed values stay: the person
                // may confirm again or leave.
                DBMSGERR("La tabella " + table +
                         " è in uso da un'altra postazione//Il record non è stato "
                         "registrato: riprovare a confermare");
                return Saved::Retry;
            }
            fileLocked = true;
            underTableLock();
            DBSELECTAREA(table);
            if (!DDPKCHK(1, TBPKEXP(oWin), Value(), cState)) {
                keyClash();
                DBSELECTAREA(table);
                DDFILELOCK("unl", table);
                return Saved::Retry;
            }
            if (!furtherKeyChecks()) {
                DBSELECTAREA(table);
                DDFILELOCK("unl", table);
                return Saved::Retry;
            }
            DBSELECTAREA(table);
            if (!DFNET("app")) {
                DDFILELOCK("unl", table);
                DBMSGERR("Impossibile aggiungere il record alla tabella " + table +
                         "//Il record non è stato registrato");
                ctx().Act = "esc";  // not a save: the opener must not take in a row
                return Saved::Abandoned;
            }
            appended = true;
            nRec = RECNO();
            TBINH(oWin, aInh, 2);
        }
        DBGOTO(nRec);
        if (!writeFields()) {
            // Refused with nothing written: back into the entry.
            DBSELECTAREA(table);
            if (appended) {
                DBGOTO(nRec);
                DBDELETE();
                DBCOMMIT();
            }
            if (fileLocked) DDFILELOCK("unl", table);
            return Saved::Retry;
        }
        DBCOMMIT();
        afterWrite();
        DBSELECTAREA(table);
    } catch (const std::exception& e) {
        // Whatever failed, nothing half-written stays: a row appended for
        // this save goes, the locks taken for it are released.
        DBSELECTAREA(table);
        if (appended) {
            try {
                DBGOTO(nRec);
                DBDELETE();
                DBCOMMIT();
            } catch (const std::exception&) {
            }
        }
        if (fileLocked) DDFILELOCK("unl", table);
        DBMSGERR(std::string("Il record non è stato registrato//") + e.what());
        ctx().Act = "esc";
        return Saved::Abandoned;
    }
    if (cState == "a") DDFILELOCK("unl", table);
    return Saved::Yes;
}

bool FormModule::writeFields() {
    for (const auto& b : bufferFields()) FIELDPUT(b.field, *b.buffer);
    return true;
}

bool FormModule::Del(bool lAsk) {
    if (recordForm() && !oWin) actInFormArea();
    if (lAsk && !DFYESNO(DFSTDMSG(1000), false)) return false;
    const bool deleted = deleteProcedure();
    if (recordForm()) {
        if (deleted)
            TBETR(oWin);
        else
            DBMSGERR(deleteRefusedMessage(formTable()));
    }
    return true;
}

std::vector<MenuRow> FormModule::standardMenu(const std::vector<std::string>& helpIds,
                                              bool recordForm) {
    auto help = [&](std::size_t i) { return i < helpIds.size() ? helpIds[i] : std::string(); };
    std::vector<MenuRow> rows = {
        // id, caption, action code, does, usable in, reach, status, help
        {"1", "^File", "", Does::Heading, "iam", Reach::Usable, "Operazioni su file corrente",
         help(0)},
        {"11", "^Inserimento", "add", Does::Insert, "i", Reach::Usable, "Inserimento nuovo record",
         help(1)},
        {"12", "^Modifica", "mod", Does::Modify, "i", Reach::Usable, "Modifica record corrente",
         help(2)},
        {"13", "C^ancellazione", "del", Does::Delete, "i", Reach::Usable,
         "Cancellazione record corrente", help(3)},
        {"14", "^Ricerca su chiavi", "win", Does::KeySearch, "i", Reach::Usable,
         "Ricerca su chiavi", help(4)},
        {"15", "^Finestra di ricerca", "A07", Does::SearchWindow, "i", Reach::Usable,
         "Apre una finestra per consultazione records", help(5)},
    };
    if (recordForm) {
        rows.push_back({"16", "Record ^successivo", "skn", Does::Next, "i", Reach::Usable,
                        "Muove al record successivo", help(6)});
        rows.push_back({"17", "Record pr^ecedente", "skp", Does::Previous, "i", Reach::Usable,
                        "Muove al record precedente", help(7)});
    }
    for (MenuRow& r : hiddenMenu(true)) rows.push_back(std::move(r));
    return rows;
}

ActionBlock FormModule::standardAction(Does does) {
    // The searches run on the form's table when it is open.
    auto onTable = [table = formTable()](void (*f)()) -> ActionBlock {
        return [table, f] {
            if (hasWorkspace() && workspace().table(table))
                WITH_AREA(table, f);
            else
                f();
        };
    };
    switch (does) {
        case Does::Insert:
            return [this] { Get("a"); };
        case Does::Modify:
            return [this] { Get("m"); };
        case Does::Delete:
            return [this] { Del(true); };
        case Does::KeySearch:
            return onTable(&DDKEY);
        case Does::SearchWindow:
            return onTable(&DDWIN);
        case Does::Next:
            return [this] { TBDOWN(oWin); };
        case Does::Previous:
            return [this] { TBUP(oWin); };
        case Does::First:
            return [this] { TBTOP(oWin); };
        case Does::Last:
            return [this] { TBBOTTOM(oWin); };
        default:
            return WindowModule::standardAction(does);
    }
}

void FormModule::addPrimaryKey(WindowObject& w, std::vector<KeySegment> segments) {
    w.W_PRIMARYKEY.clear();
    KeySegment header;
    header.field = kSkipHeader;
    w.W_PRIMARYKEY.push_back(header);
    for (auto& s : segments) w.W_PRIMARYKEY.push_back(std::move(s));
}

GetSetBlock FormModule::bufferOf(const std::string& field) {
    for (const auto& b : bufferFields())
        if (b.field == field) return bufferBlock(*b.buffer);
    return {};
}

bool requiredField(const Value& buffer, const std::string& caption) {
    if (!EMPTY(buffer)) return true;
    DBMSGERR(caption + "//" + DFSTDMSG(1003));
    return false;
}

bool accountTypeField(const Value& buffer, const std::string& caption) {
    if (!requiredField(buffer, caption)) return false;
    if (textIn(buffer.text(), "RS")) return true;
    DBMSGERR("Opzioni ammesse: R=Ricavi / S=Spese");
    return false;
}

}  // namespace corvenzia
