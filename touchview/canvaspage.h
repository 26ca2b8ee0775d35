#pragma once

#include "touchview/touchreader.h"

#include <QFile>
#include <QString>
#include <memory>

namespace qvx::bridge {
class Link;
}

namespace qvx::touchview {

class TouchView;

// The canvas page of the main window without its widgets: Device 1 read as
// the canvas slot, its image fitted per connection, and the point file.
// The point file is the page's own, apart from any raw-data recording.
class CanvasPage {
public:
    static constexpr int StopWaitMs = 250;

    explicit CanvasPage(TouchView &touch) : m_touch(touch) {}
    ~CanvasPage();

    // What a connection asks for.
    struct Request {
        std::shared_ptr<bridge::Link> device; // Device 1
        ReaderSettings settings;
        bool writeToFile = false;
        QString recDir;
        QString fileName; // a plain file name inside recDir
    };
    // Connects: the image fitted and cleared, the point file created anew
    // when asked for, the reader started. Empty when connected; else why
    // not, for a message box. A point file that cannot be created is told
    // through `note` and the drawing goes on without it.
    QString Connect(const Request &request, QString *note = nullptr);
    // Stops the reader and closes the point file; the image keeps its drawing.
    void Disconnect(int waitMs = StopWaitMs);
    // "Write Resuot to File : " ticked or unticked while connected: the
    // records stop, or go on into the point file this connection opened.
    void WriteToFile(bool on);
    // The reader ended by itself (device gone): the page lets go as a disconnect does.
    void readerEnded();

    bool CanvasConnected = false;
    QString RecordPath; // the point file's path while it is open

private:
    void closePointFile();

    TouchView &m_touch;
    QFile m_pointFile;
};

} // namespace qvx::touchview
