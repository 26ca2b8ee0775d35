#pragma once

#include "touchview/displaythread.h"
#include "ui_tdisplaypage.h"

#include <QWidget>
#include <array>
#include <functional>
#include <map>
#include <memory>

class QBarSet;
class QBarSeries;
class QBarCategoryAxis;
class QLineSeries;
class QValueAxis;

namespace qvx::profiles {
struct PanelProfile;
} // namespace qvx::profiles
namespace qvx::station {
class Station;
} // namespace qvx::station
namespace qvx::bridge {
class Link;
} // namespace qvx::bridge

class TDisplayPage : public QWidget {
    Q_OBJECT
public:
    // Off, showing, recording, recording stopped.
    enum DisplayModes {
        DisplayOff = 0,
        DisplayShow = 1,
        DisplayRecord = 3,
        DisplayRecordStopped = 4
    };
    static constexpr int MinShowIntervalMs = 50;

    explicit TDisplayPage(QWidget *parent = nullptr);
    ~TDisplayPage() override;

    // Header row "Ch", "X", "Y", "K" and rows 0..19 with zeros.
    void prepareRawGrid();
    // The eight shift and offset edits from the profile's threshold bytes.
    void showThresholds(const qvx::profiles::PanelProfile &profile);

    // The station the page works on, and what it needs of the main window.
    void attach(qvx::station::Station &station);
    std::function<bool()> enableIsp;            // "Enable ISP"
    std::function<void()> selectFirmwareFiles;  // the window's own choice of names
    std::function<void(bool)> connectedChanged; // the window's copy of the connected flag

    // Handlers.
    void ConnectDisplayClick();
    void RadioDisplayClick();
    void RadioDataModeClick();
    void BtnScanBaselineClick();
    void EdtWriteAutotuneClick();
    void BtnRecordClick();
    void BtnStopClick();
    void EnableChannelEdits(bool on);
    void ResetRawCapture();

    // What the thread hands over for one frame: the grid, charts and edits.
    void showFrame(const qvx::touchview::ShownFrame &frame);

    bool displayConnected() const { return m_connected; }
    int displayMode() const { return m_displayMode; }
    // The running raw-data thread, or none.
    qvx::touchview::TDisplayThread *displayThread() const { return m_thread.get(); }
    // The capture shared with the thread.
    const qvx::touchview::SharedCapture &capture() const { return *m_capture; }
    QString recordPath() const { return m_recordPath; }

    Ui::TDisplayPage ui;

private:
    struct Chart {
        QBarSet *bars = nullptr;
        QBarSeries *series = nullptr;
        QLineSeries *dt = nullptr;
        QLineSeries *pt = nullptr;
        QBarCategoryAxis *categories = nullptr;
        QValueAxis *values = nullptr;
    };

    void setUpCharts();
    // Device 1, or none after "No Device exist".
    std::shared_ptr<qvx::bridge::Link> device1();
    // The device for the raw-data thread, or a message naming who reads it.
    bool claim(qvx::bridge::Link &dev);
    void runGuarded(const std::function<void()> &body);
    // The edits and choices as the thread reads them; an edit that holds no
    // number keeps what it last held.
    qvx::touchview::DisplaySettings settings();
    void settingsChanged();
    void setConnected(bool on);
    // Ends the display; the module's output off when there is one.
    void endDisplay(qvx::bridge::Link *dev);
    void setDisplayControlsEnabled(bool on);
    void setRecordControlsEnabled(bool on);
    // Stops the thread and waits for its end: its reads are bounded.
    void endThread();
    void startThread(qvx::touchview::TDisplayThread::Mode mode, std::unique_ptr<QFile> record);
    // Stops the recording thread after its last line; the page back to stopped.
    void endRecording();
    // Tells why in the memo and puts the page back to stopped.
    void threadEndedByItself(const QString &why);
    void showCount(int frameCount);
    void fillChart(int chart, const qvx::touchview::ChartFill &fill);
    void applyAxis(int chart);
    void setGridCell(int row, int column, int value);
    bool delta() const;
    bool twoChannels() const;
    int editValue(QLineEdit *edit);

    qvx::station::Station *m_station = nullptr;
    std::shared_ptr<qvx::touchview::SharedCapture> m_capture;
    std::unique_ptr<qvx::touchview::TDisplayThread> m_thread;
    quint64 m_threadsStarted = 0;
    std::array<Chart, 3> m_charts;
    bool m_connected = false;
    int m_displayMode = DisplayOff;
    QString m_recordPath;
    // Last numbers the edits held, by edit.
    std::map<QLineEdit *, int> m_lastNumbers;
};
