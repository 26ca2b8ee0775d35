#pragma once

#include <QList>
#include <QString>
#include <utility>

namespace qvx::bridge {

// Where the station shows a line the bridge layer hands back.
enum class Shown {
    Memo,          // the "Messages" memo
    MemoAndRunLog, // the memo, and the run log when one is open
    RunLog,        // the run log alone
};

struct Note {
    QString text;
    Shown where = Shown::Memo;
    bool operator==(const Note &) const = default;
};

// How a bridge operation ended: whether it did its job, and the lines the
// station shows about it, in order. The bridge layer never writes a log.
struct Outcome {
    bool ok = true;
    QList<Note> notes;

    explicit operator bool() const { return ok; }

    Outcome &note(QString text, Shown where)
    {
        notes.append({std::move(text), where});
        return *this;
    }
    // Ends the operation as failed with a last line.
    Outcome &fail(QString text, Shown where)
    {
        ok = false;
        return note(std::move(text), where);
    }
    Outcome &fail()
    {
        ok = false;
        return *this;
    }
    // Takes the lines of a step; its failure becomes this one's.
    Outcome &add(const Outcome &step)
    {
        notes += step.notes;
        ok = ok && step.ok;
        return *this;
    }
    // Takes only the lines of a step whose failure does not matter here.
    Outcome &addNotes(const Outcome &step)
    {
        notes += step.notes;
        return *this;
    }
    static Outcome failed(QString text, Shown where)
    {
        return Outcome().fail(std::move(text), where);
    }
    static Outcome failed() { return Outcome().fail(); }
};

// An outcome with a value.
template <typename T> struct Result : Outcome {
    T value{};
};

} // namespace qvx::bridge
