#pragma once

#include "benches/robot/routetouch.h"
#include "benches/ui/trobotpage.h"
#include "platform/error.h"
#include "platform/serialport.h"
#include "platform/workbook.h"
#include "tests/support/stationrun.h"
#include "tests/support/virtualtimers.h"
#include "tests/support/xlsxread.h"

#include <QFile>
#include <memory>

// A serial port that keeps what is written, with the time, and delivers
// what a test hands it.
class FakeSerialPort final : public qvx::platform::SerialPort {
public:
    explicit FakeSerialPort(qvx::platform::Clock &clock) : m_clock(clock) {}

    bool isOpen() const override { return m_open; }
    void open() override
    {
        if (refuse)
            throw qvx::platform::StationError(QStringLiteral("Cannot open ttyS0: No such file"));
        m_open = true;
        emit opened();
    }
    void close() override
    {
        m_open = false;
        emit closed();
    }
    bool write(const QByteArray &bytes) override
    {
        written.append({m_clock.monotonicMs(), bytes});
        return true;
    }
    QByteArray readAll() override { return std::exchange(m_pending, {}); }
    void deliver(const QByteArray &bytes)
    {
        m_pending += bytes;
        emit received();
    }
    QList<QByteArray> texts() const
    {
        QList<QByteArray> t;
        for (const auto &w : written)
            t << w.second;
        return t;
    }

    bool refuse = false;
    QList<QPair<qint64, QByteArray>> written;

private:
    qvx::platform::Clock &m_clock;
    bool m_open = false;
    QByteArray m_pending;
};

// The touch side as the robot tests see it: the reader's starts and stops,
// the sheet the rows go to, and a last point the test sets.
class FakeRouteTouch final : public qvx::benches::RouteTouch {
public:
    QString startReader() override
    {
        ++starts;
        reading = true;
        return {};
    }
    void stopReader() override { reading = false; }
    void setPointLog(qvx::platform::Workbook *b, int s) override
    {
        book = b;
        sheet = s;
    }
    int rowsLogged() const override { return 0; }
    void setCurrentThreshold(int t) override { threshold = t; }
    QPoint lastPoint() const override { return point; }

    int starts = 0;
    bool reading = false;
    qvx::platform::Workbook *book = nullptr;
    int sheet = -1;
    int threshold = -1;
    QPoint point;
};

// The robot page on one emulated module, a fake port and virtual timers.
struct RobotFixture : qvxtest::StationRun {
    explicit RobotFixture(std::unique_ptr<qvx::platform::WorkbookWriter> reportWriter = nullptr)
        : timers(clock)
    {
        auto p = std::make_unique<FakeSerialPort>(clock);
        port = p.get();
        page = std::make_unique<TRobotPage>(station, std::move(p), timers, std::move(reportWriter));
        page->touch.target = &touch;
        QObject::connect(&page->stress, &qvx::benches::StressTest::info,
                         [this](const QString &l) { info << l; });
        QObject::connect(&page->routes, &qvx::benches::RouteTests::info,
                         [this](const QString &l) { info << l; });
    }

    void openPort() { page->BtnCOMOpenClick(); }
    QByteArray file(const QString &path) const
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // Info lines without their time stamps and line feeds.
    QStringList infoTexts() const
    {
        QStringList t;
        for (const QString &l : info)
            t << l.mid(11).chopped(l.endsWith(QLatin1Char('\n')) ? 1 : 0);
        return t;
    }
    QStringList memo() const { return station.log.lines(); }
    // A report workbook once the saves handed over so far are written.
    QList<qvxtest::XlsxSheet> workbook(const QString &path)
    {
        page->reports.wait();
        return qvxtest::readXlsx(path);
    }

    qvxtest::VirtualTimers timers;
    FakeSerialPort *port = nullptr;
    FakeRouteTouch touch;
    std::unique_ptr<TRobotPage> page;
    QStringList info;
};
