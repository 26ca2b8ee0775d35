#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <optional>

namespace qvx::benches {

// What the robot page's COM memo shows: the bytes received in hexadecimal
// and the texts sent, in the order they came, a line holding at most
// LineBytes received bytes. Only the last MaxLines lines are kept, so that a
// peer sending without a pause neither grows one line without end nor
// fills the memory; the window takes what is new at its own pace.
class Transcript {
public:
    static constexpr int LineBytes = 16;
    static constexpr int MaxLines = 200;

    void addReceived(QByteArrayView bytes);
    // A text as sent; CR LF, CR and LF each end a line.
    void addSent(QByteArrayView text);
    // The memo was emptied: what follows starts a line of its own.
    void clear();

    struct Update {
        bool replace = false; // the memo shows `text` alone; else it appends it
        QString text;
    };
    // What came since the last take; none when nothing did.
    std::optional<Update> take();
    // All the lines kept.
    QString text();

private:
    void endLine();
    // Turns the bytes received since into digits.
    void format();

    QByteArray m_pending; // received, not yet in m_lines
    QStringList m_lines{QString()}; // the last one is still open
    int m_lineBytes = 0;            // received bytes on the open line
    // Where the memo's copy ends: a line and the characters of it taken.
    qsizetype m_takenLine = 0, m_takenColumn = 0;
    bool m_replace = false; // lines the memo shows were dropped before it took them
};

} // namespace qvx::benches
