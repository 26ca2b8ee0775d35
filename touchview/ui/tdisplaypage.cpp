/*
 * Drives the raw-data page: its buttons start and stop a TDisplayThread on device 1, either
 * showing frames or recording them to a file, and each frame the thread hands back fills the grid,
 * three bar charts and the baseline and threshold edits. Every click runs through runGuarded, so
 * an exception becomes a station prompt instead of leaving the handler. Before a thread starts,
 * the device is claimed and the module's data output is set through the station's registers. The
 * page and the thread share one capture under its mutex, and edits reach a running thread as they
 * change.
 */
#include "touchview/ui/tdisplaypage.h"

#include "platform/clock.h"
#include "platform/error.h"
#include "platform/numtext.h"
#include "platform/prompts.h"
#include "profiles/panelprofile.h"
#include "station/firmwareupdate.h"
#include "station/station.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QDir>
#include <QGraphicsLayout>
#include <QHeaderView>
#include <QLineSeries>
#include <QTableWidgetItem>
#include <QValueAxis>
using namespace qvx::profiles;
using namespace qvx::touchview;
using qvx::platform::parseInt;
using qvx::platform::tryParseInt;

namespace {

// SetDataOutput takes 1 to turn the output on and 0 to turn it off, plus one of these values to
// choose what it sends.
constexpr int RawOutput = 1;
constexpr int DeltaOutput = 2;
// Channel rows the grid starts with; setGridCell adds rows when a frame has more channels.
constexpr int GridRows = 20;
// Wait after the autotune write before report page 0 is set again.
constexpr int AutotunePauseMs = 1000;

// 0x00BBGGRR as the page's colours are given.
QColor bgr(quint32 c)
{
    // The low byte becomes red, the next green and the third blue; the top byte is ignored.
    return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF));
}
// Picked by a chart fill's group, so that group must be 0, 1 or 2.
const QColor BarColours[3] = {bgr(0xC0DCC0), bgr(0xF0CAA6), bgr(0x808000)};
const QColor DataThresholdColour = bgr(0xFF0000);
const QColor PointThresholdColour = bgr(0x0000FF);

} // namespace

TDisplayPage::TDisplayPage(QWidget *parent)
    : QWidget(parent), m_capture(std::make_shared<SharedCapture>())
{
    ui.setupUi(this);
    ui.BtnPlay->hide();
    ui.BtnSelectRecord->hide();
    ui.ProgressBar5->hide();
    // The grid's first row and column are its headings.
    ui.SGRaw->horizontalHeader()->hide();
    ui.SGRaw->verticalHeader()->hide();
    // Width in pixels of each grid column.
    ui.SGRaw->horizontalHeader()->setDefaultSectionSize(46);
    setUpCharts();
    // The channel edits open only when the two-channel display is chosen.
    EnableChannelEdits(false);

    // Each handler runs inside runGuarded, so an exception shows as a prompt instead of reaching
    // Qt's event loop.
    connect(ui.ConnectDisplay, &QPushButton::clicked, this,
            [this] { runGuarded([this] { ConnectDisplayClick(); }); });
    connect(ui.BtnScanBaseline, &QPushButton::clicked, this,
            [this] { runGuarded([this] { BtnScanBaselineClick(); }); });
    connect(ui.EdtWriteAutotune, &QPushButton::clicked, this,
            [this] { runGuarded([this] { EdtWriteAutotuneClick(); }); });
    connect(ui.BtnRecord, &QPushButton::clicked, this,
            [this] { runGuarded([this] { BtnRecordClick(); }); });
    connect(ui.BtnStop, &QPushButton::clicked, this,
            [this] { runGuarded([this] { BtnStopClick(); }); });
    for (QRadioButton *b : {ui.RadioDisplay_0, ui.RadioDisplay_1}) {
        connect(b, &QRadioButton::clicked, this,
                [this] { runGuarded([this] { RadioDisplayClick(); }); });
    }
    for (QRadioButton *b : {ui.RadioDataMode_0, ui.RadioDataMode_1}) {
        connect(b, &QRadioButton::clicked, this,
                [this] { runGuarded([this] { RadioDataModeClick(); }); });
    }
    // The thread sees edits made while it runs.
    for (QLineEdit *e : {ui.EdtDTShiftX, ui.EdtDTOffsetX, ui.EdtDTShiftY, ui.EdtDTOffsetY,
                         ui.EdtDTShiftK, ui.EdtDTOffsetK, ui.EdtPTShift, ui.EdtPTOffset,
                         ui.EdtChannel1, ui.EdtChannel2, ui.EdtShowInterval})
        connect(e, &QLineEdit::textChanged, this, [this] { settingsChanged(); });
}

TDisplayPage::~TDisplayPage()
{
    // Stops and waits for the thread so that it never outlives the page it reports to.
    endThread();
}

void TDisplayPage::attach(qvx::station::Station &station)
{
    // Needed before any click: most handlers dereference m_station without a check.
    m_station = &station;
}

void TDisplayPage::runGuarded(const std::function<void()> &body)
{
    try {
        body();
    } catch (...) {
        if (m_station)
            m_station->prompts.message(qvx::platform::exceptionText(std::current_exception()));
    }
}

void TDisplayPage::setUpCharts()
{
    QChartView *views[] = {ui.Chart1, ui.Chart2, ui.Chart3};
    const char *titles[] = {"X Channel", "Y Channel", "K Channel"};
    // One chart per channel group X, Y and K: a bar series for the values and two line series for
    // the data and point thresholds.
    for (int c = 0; c < 3; ++c) {
        Chart &chart = m_charts[size_t(c)];
        auto *qc = new QChart;
        qc->setTitle(QLatin1String(titles[c]));
        qc->legend()->hide();
        qc->setAnimationOptions(QChart::NoAnimation);
        // The default margins leave the lowest chart too short for its axis title.
        qc->setMargins(QMargins(4, 4, 4, 4));
        qc->layout()->setContentsMargins(0, 0, 0, 0);
        chart.bars = new QBarSet(QLatin1String(titles[c]));
        chart.bars->setObjectName(QStringLiteral("Series%1").arg(c == 2 ? 7 : c + 1));
        chart.series = new QBarSeries;
        chart.series->append(chart.bars);
        chart.dt = new QLineSeries;
        chart.dt->setColor(DataThresholdColour);
        chart.pt = new QLineSeries;
        chart.pt->setColor(PointThresholdColour);
        qc->addSeries(chart.series);
        qc->addSeries(chart.dt);
        qc->addSeries(chart.pt);
        chart.categories = new QBarCategoryAxis;
        chart.values = new QValueAxis;
        chart.values->setTitleText(QStringLiteral("Raw Value"));
        qc->addAxis(chart.categories, Qt::AlignBottom);
        qc->addAxis(chart.values, Qt::AlignLeft);
        // All three series share both axes, so the threshold lines are drawn on the bars' scale.
        for (QAbstractSeries *s :
             {static_cast<QAbstractSeries *>(chart.series),
              static_cast<QAbstractSeries *>(chart.dt), static_cast<QAbstractSeries *>(chart.pt)}) {
            s->attachAxis(chart.categories);
            s->attachAxis(chart.values);
        }
        // The view lets go of the empty chart it was built with; it is ours to delete.
        QChart *empty = views[c]->chart();
        views[c]->setChart(qc);
        delete empty;
        // The value range is taken from the axis edits straight away.
        applyAxis(c);
    }
}

void TDisplayPage::prepareRawGrid()
{
    auto *g = ui.SGRaw;
    g->setColumnCount(4);
    // One heading row plus GridRows channel rows; row r + 1 holds channel r.
    g->setRowCount(GridRows + 1);
    const char *head[] = {"Ch", "X", "Y", "K"};
    for (int c = 0; c < 4; ++c)
        g->setItem(0, c, new QTableWidgetItem(QString::fromLatin1(head[c])));
    for (int r = 0; r < GridRows; ++r) {
        g->setItem(r + 1, 0, new QTableWidgetItem(QString::number(r)));
        for (int c = 1; c < 4; ++c)
            g->setItem(r + 1, c, new QTableWidgetItem(QStringLiteral("0")));
    }
}

void TDisplayPage::showThresholds(const qvx::profiles::PanelProfile &profile)
{
    using namespace qvx::profiles::CfgAt;
    const auto &cfg = profile.PanelCfg;
    const struct {
        QLineEdit *edit;
        int at;
    } edits[] = {
        {ui.EdtDTShiftX, DataThShift},  {ui.EdtDTOffsetX, DataThOffset},
        {ui.EdtDTShiftY, DataThShiftY}, {ui.EdtDTOffsetY, DataThOffsetY},
        {ui.EdtDTShiftK, DataThShiftK}, {ui.EdtDTOffsetK, DataThOffsetK},
        {ui.EdtPTShift, PointThShift},  {ui.EdtPTOffset, PointThOffset},
    };
    // Each edit shows one byte of the panel config, read at its CfgAt position.
    for (const auto &e : edits)
        e.edit->setText(QString::number(cfg.byte(e.at)));
}

bool TDisplayPage::delta() const
{
    return ui.RadioDataMode_1->isChecked();
}

bool TDisplayPage::twoChannels() const
{
    return ui.RadioDisplay_1->isChecked();
}

int TDisplayPage::editValue(QLineEdit *edit)
{
    // An edit that has never parsed gets 0, because the map inserts a default. E.g. "12" gives 12,
    // and text that then fails to parse still gives 12.
    int &last = m_lastNumbers[edit];
    if (const auto v = tryParseInt(edit->text()))
        last = *v;
    return last;
}

DisplaySettings TDisplayPage::settings()
{
    DisplaySettings s;
    s.dataMode = delta() ? DataMode::Delta : DataMode::Raw;
    s.option = twoChannels() ? DisplayOption::TwoChannels : DisplayOption::AllChannels;
    // A channel the thread cannot index is never handed over; connect refuses it.
    s.c1 = std::clamp(editValue(ui.EdtChannel1), 0, ChannelCounts::Max - 1);
    s.c2 = std::clamp(editValue(ui.EdtChannel2), 0, ChannelCounts::Max - 1);
    QLineEdit *dtShift[] = {ui.EdtDTShiftX, ui.EdtDTShiftY, ui.EdtDTShiftK};
    QLineEdit *dtOffset[] = {ui.EdtDTOffsetX, ui.EdtDTOffsetY, ui.EdtDTOffsetK};
    for (int g = 0; g < 3; ++g) {
        s.thresholds.dtShift[size_t(g)] = editValue(dtShift[g]);
        s.thresholds.dtOffset[size_t(g)] = editValue(dtOffset[g]);
    }
    s.thresholds.ptShift = editValue(ui.EdtPTShift);
    s.thresholds.ptOffset = editValue(ui.EdtPTOffset);
    // The interval never goes below MinShowIntervalMs + 1; a blank edit that never held a number
    // gives 0, which is raised to 51.
    s.showIntervalMs = std::max(editValue(ui.EdtShowInterval), MinShowIntervalMs + 1);
    if (m_station) {
        const auto &g = m_station->geometry;
        // The channel counts follow the station's geometry only while a station is attached;
        // otherwise DisplaySettings keeps its own values.
        s.counts = ChannelCounts::fitted(g.XCh, g.YCh, g.KCh);
    }
    return s;
}

void TDisplayPage::settingsChanged()
{
    // With no thread running nothing is sent; the next start reads the edits again.
    if (m_thread)
        m_thread->setSettings(settings());
}

void TDisplayPage::EnableChannelEdits(bool on)
{
    ui.EdtChannel1->setEnabled(on);
    ui.EdtChannel2->setEnabled(on);
}

void TDisplayPage::RadioDisplayClick()
{
    // The channel group and its edits open only for the two-channel choice.
    ui.gpChannelDisplay->setEnabled(twoChannels());
    EnableChannelEdits(twoChannels());
    settingsChanged();
}

void TDisplayPage::RadioDataModeClick()
{
    // Switching between raw and delta drops the capture, so the baseline is built again. The axis
    // edits become 0 to 400 for delta or 200 to 600 for raw.
    ResetRawCapture();
    const bool d = delta();
    for (QLineEdit *e : {ui.EdtXAxisHigh, ui.EdtYAxisHigh, ui.EdtKAxisHigh})
        e->setText(d ? QStringLiteral("400") : QStringLiteral("600"));
    for (QLineEdit *e : {ui.EdtXAxisLow, ui.EdtYAxisLow, ui.EdtKAxisLow})
        e->setText(d ? QStringLiteral("0") : QStringLiteral("200"));
    settingsChanged();
}

void TDisplayPage::ResetRawCapture()
{
    {
        // The capture is shared with the thread, so it is reset only under its mutex.
        const std::lock_guard lock(m_capture->mutex);
        m_capture->capture.reset();
    }
    // Device 1 goes back to raw output, which ConnectDisplayClick treats as the source of a delta
    // baseline.
    if (m_station)
        m_station->registers.SetDataOutput(m_station->Devices.device(0).get(), 1, RawOutput);
    ui.FrameCountText->setText(QStringLiteral("0"));
}

void TDisplayPage::BtnScanBaselineClick()
{
    ResetRawCapture();
    // The log line is written whatever the register write returned.
    if (m_station)
        m_station->log.add(QStringLiteral("Reset baseline success"));
}

void TDisplayPage::setConnected(bool on)
{
    m_connected = on;
    // The window, if it gave a callback, is told so that its copy matches m_connected.
    if (connectedChanged)
        connectedChanged(on);
}

void TDisplayPage::setDisplayControlsEnabled(bool on)
{
    // These settings stay locked while a display runs and unlock when it ends.
    for (QWidget *w : std::initializer_list<QWidget *>{
             ui.EdtShowInterval, ui.RadioDisplay, ui.EdtXAxisHigh, ui.EdtYAxisHigh, ui.EdtKAxisHigh,
             ui.EdtXAxisLow, ui.EdtYAxisLow, ui.EdtKAxisLow, ui.BtnScanBaseline,
             ui.EdtWriteAutotune, ui.RadioDataMode})
        w->setEnabled(on);
    // The channel edits reopen only in two-channel mode.
    EnableChannelEdits(on && twoChannels());
}

void TDisplayPage::setRecordControlsEnabled(bool on)
{
    // Locked while recording; ConnectDisplay and BtnRecord are among them, so no second thread can
    // be started from this page.
    for (QWidget *w : std::initializer_list<QWidget *>{ui.BtnRecord, ui.BtnPlay, ui.RadioDataMode,
                                                       ui.RadioDisplay, ui.ConnectDisplay,
                                                       ui.BtnScanBaseline, ui.EdtWriteAutotune})
        w->setEnabled(on);
}

void TDisplayPage::endThread()
{
    if (!m_thread)
        return;
    // Blocks until the thread has ended. Once m_thread is reset, signals still queued from it fail
    // the start check set up in startThread.
    m_thread->requestStop();
    m_thread->wait();
    m_thread.reset();
}

void TDisplayPage::startThread(TDisplayThread::Mode mode, std::unique_ptr<QFile> record)
{
    // The thread reads device 1 with the current settings and the shared capture, and takes
    // ownership of the record file when one is given.
    auto &s = *m_station;
    m_thread = std::make_unique<TDisplayThread>(mode, s.Devices.device(0), s.clock, m_capture,
                                                settings(), std::move(record));
    TDisplayThread *t = m_thread.get();
    // A new thread may live where the last one did: frames still queued from
    // an ended thread are told apart by their start, not their address.
    const quint64 started = ++m_threadsStarted;
    // True only while this thread is the latest one started and has not been ended. E.g. a frame
    // queued by the third thread that arrives after the fourth has started is dropped.
    const auto current = [this, started] { return m_thread && started == m_threadsStarted; };
    connect(t, &TDisplayThread::frameShown, this, [this, t, current](const ShownFrame &frame) {
        if (current()) {
            showFrame(frame);
            // The thread is told only after the page has shown the frame.
            t->delivered();
        }
    });
    connect(t, &TDisplayThread::frameCounted, this, [this, t, current](int count) {
        if (current()) {
            showCount(count);
            t->delivered();
        }
    });
    // Log lines are passed on from any thread, current or not.
    connect(t, &TDisplayThread::memoLine, this, [this](const QString &text) {
        if (m_station)
            m_station->log.add(text);
    });
    connect(t, &TDisplayThread::endedByItself, this,
            [this, current](const QString &why) {
                if (current())
                    threadEndedByItself(why);
            });
    // Started only after every connection is made, so no early signal is lost.
    t->start();
}

std::shared_ptr<qvx::bridge::Link> TDisplayPage::device1()
{
    auto dev = m_station->Devices.device(0);
    // The prompt is the only notice; callers just return on null.
    if (!dev)
        m_station->prompts.message(QStringLiteral("No Device exist"));
    return dev;
}

bool TDisplayPage::claim(qvx::bridge::Link &dev)
{
    // A non-empty result names whoever holds the device, and the claim has failed.
    const QString holder = dev.claim(QLatin1String(TDisplayThread::ClaimName));
    if (!holder.isEmpty())
        m_station->prompts.message(QStringLiteral("Device 1 is in use by %1").arg(holder));
    return holder.isEmpty();
}

void TDisplayPage::endDisplay(qvx::bridge::Link *dev)
{
    // The controls come back first, then the thread stops; a null dev skips switching the output
    // off.
    setConnected(false);
    ui.ConnectDisplay->setText(QStringLiteral("Connect to Draw"));
    setDisplayControlsEnabled(true);
    // The module's output goes off only once nothing reads it any more.
    endThread();
    m_displayMode = DisplayOff;
    if (dev && !m_station->registers.SetDataOutput(dev, 0, RawOutput))
        m_station->log.add(QStringLiteral("Disable Raw out fail"));
}

void TDisplayPage::ConnectDisplayClick()
{
    auto &s = *m_station;
    const auto dev = device1();
    // One button both connects and disconnects, so the checks below run in order before the
    // connected test.
    if (!dev) {
        // A display whose module went away still ends: nothing else would stop it.
        if (m_connected)
            endDisplay(nullptr);
        return;
    }
    if (s.profile.DeviceCfg.Type == ProductType::TouchPad) {
        s.prompts.message(QStringLiteral("TouchPad not support yet"));
        return;
    }
    // Checked before the connected test, so this and the TouchPad check also apply to a
    // disconnect. An interval of 50 is refused and 51 is accepted.
    if (parseInt(ui.EdtShowInterval->text()) <= MinShowIntervalMs) {
        s.prompts.message(QStringLiteral("Show data interval should slower than 50ms"));
        return;
    }
    if (m_connected) {
        endDisplay(dev.get());
        return;
    }
    if (twoChannels()) {
        if (ui.EdtChannel1->text().isEmpty() || ui.EdtChannel2->text().isEmpty()) {
            s.prompts.message(QStringLiteral("Please input 2 channel number"));
            return;
        }
        const int c1 = parseInt(ui.EdtChannel1->text());
        const int c2 = parseInt(ui.EdtChannel2->text());
        // Both channels must lie in 0 to ChannelCounts::Max - 1, the range settings() clamps to.
        if (c1 < 0 || c1 >= ChannelCounts::Max || c2 < 0 || c2 >= ChannelCounts::Max) {
            s.prompts.message(QStringLiteral("Channel number should be 0 to 31"));
            return;
        }
    }
    // From here on, every failure unclaims the device before it returns.
    if (!claim(*dev))
        return;
    const auto release = [&] { dev->unclaim(QLatin1String(TDisplayThread::ClaimName)); };
    s.registers.SetI2CAddress(dev.get());
    if (!s.registers.SetReportPage(dev.get(), 0)) {
        release();
        return;
    }
    bool baselineDone = false;
    {
        // The thread may be filling the capture, so its baseline flag is read under the mutex.
        const std::lock_guard lock(m_capture->mutex);
        baselineDone = m_capture->capture.baselineDone();
    }
    // A delta baseline comes from raw values first.
    const bool deltaNow = delta() && baselineDone;
    // Delta output is requested only in delta mode once the capture has a baseline. E.g. the first
    // connect in delta mode starts on raw output.
    if (!s.registers.SetDataOutput(dev.get(), 1, deltaNow ? DeltaOutput : RawOutput)) {
        s.log.add(delta() ? QStringLiteral("Enable delta out fail")
                          : QStringLiteral("Enable Raw out fail"));
        release();
        return;
    }
    setConnected(true);
    ui.ConnectDisplay->setText(QStringLiteral("Disconnect"));
    setDisplayControlsEnabled(false);
    m_displayMode = DisplayShow;
    // The display mode is set before the thread starts, so an early endedByItself finds the page
    // connected.
    startThread(TDisplayThread::Mode::Show, nullptr);
}

void TDisplayPage::EdtWriteAutotuneClick()
{
    auto &s = *m_station;
    const auto dev = device1();
    if (!dev)
        return;
    // Nothing happens while the station is busy; the scope keeps it busy until this handler
    // returns.
    auto scope = s.busy.enter();
    if (!scope)
        return;
    // A running display is ended first, through the same toggle.
    if (m_connected)
        ConnectDisplayClick();
    s.registers.SetI2CAddress(dev.get());
    // The window's own file choice is used when it gave one, otherwise the station's.
    if (selectFirmwareFiles)
        selectFirmwareFiles();
    else
        s.SelectFirmwareFiles();
    // These buttons stay disabled while the autotune write runs and are enabled again after it.
    for (QWidget *w : {ui.ConnectDisplay, ui.BtnScanBaseline, ui.BtnSelectRecord})
        w->setEnabled(false);
    // ISP is used only when the window supplied enableIsp and it returns true.
    qvx::station::FirmwareWrites(s).WriteAutotune(dev.get(), enableIsp && enableIsp());
    for (QWidget *w : {ui.ConnectDisplay, ui.BtnScanBaseline, ui.BtnSelectRecord})
        w->setEnabled(true);
    s.clock.sleepMs(AutotunePauseMs);
    s.registers.SetReportPage(dev.get(), 0);
}

void TDisplayPage::BtnRecordClick()
{
    auto &s = *m_station;
    if (s.profile.DeviceCfg.Type == ProductType::TouchPad) {
        s.prompts.message(QStringLiteral("TouchPad not support yet"));
        return;
    }
    // A display and a recording cannot share the device, so a running display is ended first.
    if (m_connected)
        ConnectDisplayClick();
    const auto dev = device1();
    if (!dev)
        return;
    if (!claim(*dev))
        return;
    // The file is named from the clock's current time inside the station's record folder.
    const QString path = QDir(s.paths.RecDir).filePath(recordFileName(s.clock.now()));
    auto file = std::make_unique<QFile>(path);
    // Opened and truncated here; if that fails, the claim is undone and the failure is logged.
    if (!file->open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        dev->unclaim(QLatin1String(TDisplayThread::ClaimName));
        s.log.add(QStringLiteral("Open ") + path + QStringLiteral(" fail"));
        return;
    }
    m_recordPath = path;
    ui.EdtRecordFilename->setText(path);
    ui.FrameCountText->setText(QStringLiteral("0"));
    // Record mode is set before the thread starts, so an early endedByItself ends a recording
    // rather than a display.
    m_displayMode = DisplayRecord;
    setRecordControlsEnabled(false);
    startThread(TDisplayThread::Mode::Record, std::move(file));
}

void TDisplayPage::endRecording()
{
    // The thread writes its last line and closes the file before it ends.
    if (m_thread) {
        m_thread->requestStop();
        m_thread->wait();
        // The count comes from the thread that has just ended, because its last queued count is
        // dropped once m_thread is reset.
        ui.FrameCountText->setText(QString::number(m_thread->framesRead()));
    }
    endThread();
    m_displayMode = DisplayRecordStopped;
    setRecordControlsEnabled(true);
}

void TDisplayPage::threadEndedByItself(const QString &why)
{
    // Recording is tested first because a recording never sets m_connected. Otherwise only a
    // connected display has anything to end, so a page that is already stopped does nothing.
    if (m_displayMode == DisplayRecord) {
        endRecording();
        m_station->log.add(QStringLiteral("Device 1: %1, recording stopped").arg(why));
    } else if (m_connected) {
        // The device is gone: nothing to switch its output off on.
        endDisplay(nullptr);
        m_station->log.add(QStringLiteral("Device 1: %1, display stopped").arg(why));
    }
}

void TDisplayPage::BtnStopClick()
{
    auto &s = *m_station;
    // Stop ends only a recording; a display is ended with its own button.
    if (m_displayMode == DisplayRecord)
        endRecording();
    // A display that still reads would lose its values.
    if (!m_connected)
        s.registers.SetDataOutput(s.Devices.device(0).get(), 0, RawOutput);
}

void TDisplayPage::showCount(int frameCount)
{
    ui.FrameCountText->setText(QString::number(frameCount));
}

void TDisplayPage::setGridCell(int row, int column, int value)
{
    auto *g = ui.SGRaw;
    // The grid grows to fit. E.g. row 26 for channel 25 of a group also gets its first cell
    // labelled 25 (row - 1) when that cell is empty.
    if (g->rowCount() <= row)
        g->setRowCount(row + 1);
    if (g->columnCount() <= column)
        g->setColumnCount(column + 1);
    if (!g->item(row, 0))
        g->setItem(row, 0, new QTableWidgetItem(QString::number(row - 1)));
    auto *item = g->item(row, column);
    if (!item)
        g->setItem(row, column, new QTableWidgetItem(QString::number(value)));
    else
        item->setText(QString::number(value));
}

void TDisplayPage::applyAxis(int chart)
{
    QLineEdit *high[] = {ui.EdtXAxisHigh, ui.EdtYAxisHigh, ui.EdtKAxisHigh};
    QLineEdit *low[] = {ui.EdtXAxisLow, ui.EdtYAxisLow, ui.EdtKAxisLow};
    // Read on every fill, so a new range shows with the next frame; an edit that does not parse
    // keeps the last range.
    m_charts[size_t(chart)].values->setRange(editValue(low[chart]), editValue(high[chart]));
}

void TDisplayPage::fillChart(int chart, const ChartFill &fill)
{
    Chart &c = m_charts[size_t(chart)];
    applyAxis(chart);
    QStringList labels;
    QList<qreal> values;
    for (const auto &bar : fill.bars) {
        labels << bar.label;
        values << bar.value;
    }
    // The old bars are removed, so each frame replaces the values rather than adding to them.
    c.bars->remove(0, c.bars->count());
    c.bars->append(values);
    c.bars->setColor(BarColours[fill.group]);
    c.categories->setCategories(labels);
    QList<QPointF> dt;
    QList<QPointF> pt;
    // Each line gets one point per bar at the same height, so it runs flat across the chart; with
    // thresholds off, both lines are emptied.
    if (fill.thresholds) {
        for (int i = 0; i < fill.bars.size(); ++i) {
            dt << QPointF(i, fill.lines.dt);
            pt << QPointF(i, fill.lines.pt);
        }
    }
    c.dt->replace(dt);
    c.pt->replace(pt);
}

void TDisplayPage::showFrame(const ShownFrame &frame)
{
    showCount(frame.frameCount);
    QLineEdit *baselines[] = {ui.EdtXBaseline, ui.EdtYBaseline, ui.EdtKBaseline};
    QLineEdit *dts[] = {ui.EdtXDT, ui.EdtYDT, ui.EdtKDT};
    QLineEdit *pts[] = {ui.EdtXPT, ui.EdtYPT, ui.EdtKPT};
    for (int g = 0; g < 3; ++g) {
        // Only groups whose baseline or thresholds are present in this frame update their edits;
        // the others keep what they showed.
        if (const auto &b = frame.baselines[size_t(g)])
            baselines[g]->setText(QString::number(*b));
        if (const auto &t = frame.thresholds[size_t(g)]) {
            dts[g]->setText(QString::number(t->dt));
            pts[g]->setText(QString::number(t->pt));
        }
    }
    const ChannelCounts &n = frame.counts;
    // A preview frame fills only the X and Y channels and two charts, so the K cells and the third
    // chart keep their last values. With x 10 and y 8, 18 cells are filled.
    const int channels = frame.preview ? n.x + n.y : n.total();
    for (int c = 0; c < channels; ++c)
        setGridCell(n.indexInGroup(c) + 1, n.groupOf(c) + 1, frame.values[size_t(c)]);
    const int charts = frame.preview ? 2 : 3;
    for (int c = 0; c < charts; ++c)
        fillChart(c, frame.charts[size_t(c)]);
}
