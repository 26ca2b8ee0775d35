#pragma once

#include <QPoint>
#include <QString>

namespace qvx::platform {
class Workbook;
}

namespace qvx::benches {

// What the robot tests need of the touch side: the slot-0 reader on
// Device 1 and the point rows the drawing writes while a route runs.
class RouteTouch {
public:
    virtual ~RouteTouch() = default;
    // Starts reading Device 1 over I2C into slot 0; empty when it runs,
    // else why not.
    virtual QString startReader() = 0;
    // Stops the slot-0 reader, if any.
    virtual void stopReader() = 0;
    // Point rows go to worksheet `sheet` of book (from row 2 down) while
    // book is set, each carrying the threshold; null ends them. Setting one
    // restarts the count.
    virtual void setPointLog(platform::Workbook *book, int sheet) = 0;
    virtual int rowsLogged() const = 0;
    virtual void setCurrentThreshold(int threshold) = 0;
    // The last point drawn or logged.
    virtual QPoint lastPoint() const = 0;
};

} // namespace qvx::benches

namespace qvx::benches {

// Hands the robot tests' calls to the touch side once one is attached;
// until then no reader starts and no point is logged.
class RouteTouchRelay final : public RouteTouch {
public:
    RouteTouch *target = nullptr;

    QString startReader() override { return target ? target->startReader() : QString(); }
    void stopReader() override
    {
        if (target)
            target->stopReader();
    }
    void setPointLog(platform::Workbook *book, int sheet) override
    {
        if (target)
            target->setPointLog(book, sheet);
    }
    int rowsLogged() const override { return target ? target->rowsLogged() : 0; }
    void setCurrentThreshold(int threshold) override
    {
        if (target)
            target->setCurrentThreshold(threshold);
    }
    QPoint lastPoint() const override { return target ? target->lastPoint() : QPoint(); }
};

} // namespace qvx::benches
