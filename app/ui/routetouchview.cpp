/*
 * Implements the robot route's touch side against the window's touch view. It starts and stops the
 * slot-0 reader on Device 1 over I2C and remembers in m_started whether it started that reader. It
 * also points the drawing's point rows at a workbook sheet. stopReader stops only a reader this
 * object started, so the operator's own drawing survives a route.
 */
#include "app/ui/routetouchview.h"

#include "bridge/link.h"
#include "platform/workbook.h"
#include "station/station.h"
#include "touchview/touchview.h"

namespace qvx::app {

QString TouchViewRouteTouch::startReader()
{
    // Both the shared transport and the reader's settings are switched to I2C.
    m_station.transport.InterfaceMode = bridge::Interface::I2C;
    touchview::ReaderSettings settings;
    settings.interfaceMode = bridge::Interface::I2C;
    const auto device1 = m_station.Devices.device(0);
    // Starting a slot replaces its reader: Device 1's drawing is refused
    // instead of ended under the operator.
    if (device1 && m_view.readerRunning(Slot)) {
        // Cleared so that a later stopReader leaves the operator's reader running.
        m_started = false;
        return QStringLiteral("%1 is reading the device; stop it first").arg(device1->claimedBy());
    }
    const QString refused =
        m_view.StartReader(Slot, device1, settings, QStringLiteral("Robot test on Device 1"));
    // An empty string means the reader started.
    m_started = refused.isEmpty();
    return refused;
}

void TouchViewRouteTouch::stopReader()
{
    // Only the reader this started: the operator's drawing keeps its own.
    if (m_started && m_view.readerRunning(Slot))
        m_view.StopReader(Slot, 100);
    m_started = false;
}

void TouchViewRouteTouch::setPointLog(platform::Workbook *book, int sheet)
{
    touchview::PointRows &rows = m_view.drawing.rows;
    // A null book turns point logging off, resets the count and drops the row writer.
    rows.ExcelPointLog = book != nullptr;
    rows.ExcelPointCount = 0;
    if (!book) {
        rows.writeRow = nullptr;
        return;
    }
    rows.writeRow = [book, sheet](int row, const QStringList &cells) {
        // Cells go to columns 1 onwards: cells[0] lands in column 1 of the given row. The book
        // pointer is captured, so it must outlive the logging.
        for (int c = 0; c < cells.size(); ++c)
            book->setText(sheet, row, c + 1, cells[c]);
    };
}

int TouchViewRouteTouch::rowsLogged() const
{
    return m_view.drawing.rows.ExcelPointCount;
}

void TouchViewRouteTouch::setCurrentThreshold(int threshold)
{
    m_view.drawing.rows.CurrentThreshold = threshold;
}

QPoint TouchViewRouteTouch::lastPoint() const
{
    return {m_view.drawing.rows.LastPointX, m_view.drawing.rows.LastPointY};
}

} // namespace qvx::app
