/*
 * Parses touch-script text into per-module event lists and builds the demo figure. Each line loses
 * its '#' comment and is split into words. parseLine checks the word count for the event kind and
 * range-checks each number, and the first bad line stops the whole parse with its line number. The
 * events of each module are then stably sorted by time, which TouchPlayer's in-order playback
 * relies on. demoFigure builds fixed strokes, a rectangle, a two-finger cross and a key press,
 * scaled to the sensor.
 */
#include "emulator/touchscript.h"

#include <QByteArray>
#include <QList>
#include <algorithm>

namespace qvx::emulator {

namespace {

// A whole decimal number from low to high, or nothing.
bool number(QByteArrayView word, qint64 low, qint64 high, qint64 *out)
{
    // At most 12 digits keeps v far below qint64 overflow; there is no sign, so a negative number
    // never parses.
    if (word.isEmpty() || word.size() > 12)
        return false;
    qint64 v = 0;
    for (char c : word) {
        if (c < '0' || c > '9')
            return false;
        v = v * 10 + (c - '0');
    }
    if (v < low || v > high)
        return false;
    *out = v;
    return true;
}

bool earlier(const TouchEvent &a, const TouchEvent &b)
{
    return a.ms < b.ms;
}

struct Line {
    QList<QByteArrayView> words;
    QString error;

    qint64 at(int i, qint64 low, qint64 high, const char *what)
    {
        qint64 v = 0;
        // Only the first bad field is reported; later fields still parse, and a bad one yields 0.
        if (error.isEmpty() && !number(words[i], low, high, &v))
            error = QStringLiteral("%1 must be a number from %2 to %3, not \"%4\"")
                        .arg(QLatin1String(what))
                        .arg(low)
                        .arg(high)
                        .arg(QString::fromLatin1(words[i].toByteArray()));
        return v;
    }
};

QList<QByteArrayView> split(QByteArrayView line)
{
    QList<QByteArrayView> words;
    qsizetype i = 0;
    while (i < line.size()) {
        // Spaces, tabs and carriage returns separate words, so CRLF text parses like LF text.
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r'))
            ++i;
        const qsizetype start = i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r')
            ++i;
        if (i > start)
            words << line.sliced(start, i - start);
    }
    return words;
}

// One line's event, or why it is refused.
QString parseLine(QByteArrayView text, int *module, TouchEvent *e)
{
    Line l{split(text), {}};
    // Three words are checked before words 0-2 are indexed.
    if (l.words.size() < 3)
        return QStringLiteral("expected <module> <ms> down|move|up|key|gesture ...");
    *module = int(l.at(0, 1, TouchScript::Modules, "the module")) - 1;
    e->ms = l.at(1, 0, TouchScript::MaxMs, "the time");
    const QByteArrayView what = l.words[2];
    const int n = int(l.words.size());
    if (what == "down" || what == "move" || what == "up") {
        // The width is optional, giving six or seven words.
        if (n != 6 && n != 7)
            return QStringLiteral("expected <module> <ms> %1 <finger 1|2> <x> <y> [width]")
                .arg(QString::fromLatin1(what.toByteArray()));
        e->kind = what == "down"   ? TouchEvent::Down
                  : what == "move" ? TouchEvent::Move
                                   : TouchEvent::Up;
        // Fingers 1 and 2 in the text become 0 and 1.
        e->finger = int(l.at(3, 1, 2, "the finger")) - 1;
        e->x = int(l.at(4, 0, TouchScript::MaxCoordinate, "x"));
        e->y = int(l.at(5, 0, TouchScript::MaxCoordinate, "y"));
        if (n == 7)
            e->width = int(l.at(6, 0, TouchScript::MaxWidth, "the width"));
    } else if (what == "key") {
        // A key line must have exactly five words, ending in down or up.
        if (n != 5 || (l.words[4] != "down" && l.words[4] != "up"))
            return QStringLiteral("expected <module> <ms> key <0-7> down|up");
        e->key = int(l.at(3, 0, TouchScript::Keys - 1, "the key"));
        e->kind = l.words[4] == "down" ? TouchEvent::KeyDown : TouchEvent::KeyUp;
    } else if (what == "gesture") {
        if (n != 4)
            return QStringLiteral("expected <module> <ms> gesture <code>");
        e->kind = TouchEvent::Gesture;
        e->gesture = int(l.at(3, 1, TouchScript::MaxGesture, "the gesture code"));
    } else {
        return QStringLiteral("unknown event \"%1\": expected down, move, up, key or gesture")
            .arg(QString::fromLatin1(what.toByteArray()));
    }
    // The range errors from at() surface here; an empty string means the line was accepted.
    return l.error;
}

} // namespace

TouchScriptParse parseTouchScript(QByteArrayView text)
{
    TouchScriptParse out;
    int lineNumber = 0;
    qsizetype from = 0;
    while (from < text.size()) {
        // A last line without a newline is still parsed.
        qsizetype end = text.indexOf('\n', from);
        if (end < 0)
            end = text.size();
        QByteArrayView line = text.sliced(from, end - from);
        from = end + 1;
        ++lineNumber;
        // Lines left with only a comment or blanks are skipped but still counted, so reported line
        // numbers match the text.
        const qsizetype hash = line.indexOf('#');
        if (hash >= 0)
            line = line.first(hash);
        if (split(line).isEmpty())
            continue;
        int module = 0;
        TouchEvent e;
        const QString why = parseLine(line, &module, &e);
        if (!why.isEmpty())
            return {{}, QStringLiteral("line %1: %2").arg(lineNumber).arg(why)};
        out.script.modules[size_t(module)] << e;
    }
    // Lines may come in any order; events of one time keep theirs.
    for (auto &events : out.script.modules)
        std::stable_sort(events.begin(), events.end(), earlier);
    return out;
}

namespace {

constexpr int StepMs = 20;
constexpr int DemoWidth = 40;

struct Figure {
    QList<TouchEvent> events;

    // A finger drawn from one point to another, down at `ms`, one move every
    // StepMs, lifted at ms + durationMs.
    void stroke(qint64 ms, int finger, int x0, int y0, int x1, int y1, int durationMs)
    {
        // There is at least one step. An 800 ms stroke makes 40 moves 20 ms apart and lifts 820 ms
        // after going down.
        const int steps = std::max(durationMs / StepMs, 1);
        events << TouchEvent{ms, TouchEvent::Down, finger, x0, y0, DemoWidth};
        for (int i = 1; i <= steps; ++i)
            events << TouchEvent{ms + i * StepMs, TouchEvent::Move, finger,
                                 x0 + (x1 - x0) * i / steps, y0 + (y1 - y0) * i / steps};
        events << TouchEvent{ms + (steps + 1) * StepMs, TouchEvent::Up, finger, x1, y1};
    }
    // A finger along a closed path of corners, without lifting between them.
    void path(qint64 ms, const QList<std::pair<int, int>> &corners, int legMs)
    {
        // Legs of 300 ms take 15 moves each, so the four rectangle legs starting at 2000 end at
        // 3200 and lift at 3220.
        const int steps = std::max(legMs / StepMs, 1);
        events << TouchEvent{ms,       TouchEvent::Down, 0, corners[0].first, corners[0].second,
                             DemoWidth};
        for (qsizetype c = 1; c < corners.size(); ++c) {
            const auto [x0, y0] = corners[c - 1];
            const auto [x1, y1] = corners[c];
            for (int i = 1; i <= steps; ++i) {
                ms += StepMs;
                events << TouchEvent{ms, TouchEvent::Move, 0, x0 + (x1 - x0) * i / steps,
                                     y0 + (y1 - y0) * i / steps};
            }
        }
        events << TouchEvent{ms + StepMs, TouchEvent::Up, 0, corners.back().first,
                             corners.back().second};
    }
};

} // namespace

QList<TouchEvent> demoFigure(int width, int height)
{
    // For 1280 x 768 the margins give l 128, r 1151, t 76 and b 691.
    const int w = std::clamp(width, 20, TouchScript::MaxCoordinate + 1);
    const int h = std::clamp(height, 20, TouchScript::MaxCoordinate + 1);
    const int l = w / 10, r = w - 1 - w / 10, t = h / 10, b = h - 1 - h / 10;
    Figure f;
    // Both diagonals span 0-820 and 1000-1820, the rectangle spans 2000-3220, and the cross starts
    // at 3600.
    f.stroke(0, 0, l, t, r, b, 800);
    f.stroke(1000, 0, r, t, l, b, 800);
    f.path(2000, {{l, t}, {r, t}, {r, b}, {l, b}, {l, t}}, 300);
    // Two fingers at once: a cross through the middle.
    Figure two;
    two.stroke(3600, 0, l, h / 2, r, h / 2, 800);
    two.stroke(3600, 1, w / 2, t, w / 2, b, 800);
    // The stable sort keeps finger 0's event before finger 1's at each shared time.
    std::stable_sort(two.events.begin(), two.events.end(), earlier);
    f.events << two.events;
    // The key is held from 4800 until 5300.
    TouchEvent key{4800, TouchEvent::KeyDown};
    f.events << key;
    key.ms = 5300;
    key.kind = TouchEvent::KeyUp;
    f.events << key;
    return f.events;
}

} // namespace qvx::emulator
