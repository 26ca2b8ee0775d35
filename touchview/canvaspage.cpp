/*
 * Reads Device 1 into a TouchView's canvas slot and optionally records the drawn points into a
 * page-owned file. Connect checks the file name before starting the reader and hands the open file
 * to the drawing only once it has opened. Disconnect and readerEnded both clear the connected flag
 * and release the file.
 */
#include "touchview/canvaspage.h"

#include "platform/datafile.h"
#include "touchview/touchview.h"

#include <QDir>

namespace qvx::touchview {

namespace {
const QString Reader = QStringLiteral("The canvas page");
}

CanvasPage::~CanvasPage()
{
    closePointFile();
}

QString CanvasPage::Connect(const Request &r, QString *note)
{
    // A second Connect first drops the earlier reader and file, so one connection is held at a
    // time.
    if (CanvasConnected)
        Disconnect();
    if (r.writeToFile) {
        if (r.fileName.isEmpty())
            return QStringLiteral("No file name is given for the point file");
        if (const QString bad = platform::plainFileNameError(r.fileName); !bad.isEmpty())
            return bad;
    }
    const QString refused =
        m_touch.StartReader(TouchDrawing::CanvasSlot, r.device, r.settings, Reader);
    // A bad file name has already returned, so a refusal here leaves nothing to undo.
    if (!refused.isEmpty())
        return refused;
    CanvasConnected = true;
    m_touch.drawing.ClearCanvas(TouchDrawing::CanvasSlot);
    if (r.writeToFile) {
        m_pointFile.setFileName(QDir(r.recDir).filePath(r.fileName));
        // Unbuffered: each record is in the file as soon as it is drawn.
        if (m_pointFile.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered)) {
            RecordPath = m_pointFile.fileName();
            m_touch.drawing.RecordFile = &m_pointFile;
            m_touch.drawing.writeToFile = true;
        } else if (note) {
            *note = QStringLiteral("Cannot create %1: %2")
                        .arg(QDir::toNativeSeparators(m_pointFile.fileName()),
                             m_pointFile.errorString());
        }
    }
    return {};
}

void CanvasPage::Disconnect(int waitMs)
{
    CanvasConnected = false;
    closePointFile();
    if (m_touch.readerRunning(TouchDrawing::CanvasSlot))
        m_touch.StopReader(TouchDrawing::CanvasSlot, waitMs);
}

void CanvasPage::WriteToFile(bool on)
{
    // If the point file failed to open, RecordFile is not ours and ticking changes nothing.
    if (m_touch.drawing.RecordFile == &m_pointFile)
        m_touch.drawing.writeToFile = on;
}

void CanvasPage::readerEnded()
{
    CanvasConnected = false;
    closePointFile();
}

void CanvasPage::closePointFile()
{
    // The drawing may hold some other file; only this page's own is detached.
    if (m_touch.drawing.RecordFile == &m_pointFile) {
        m_touch.drawing.RecordFile = nullptr;
        m_touch.drawing.writeToFile = false;
    }
    if (m_pointFile.isOpen())
        m_pointFile.close();
    RecordPath.clear();
}

} // namespace qvx::touchview
