#pragma once

#include "benches/robot/routetouch.h"

namespace qvx::touchview {
class TouchView;
}

namespace qvx::station {
class Station;
}

namespace qvx::app {

// The robot tests' touch side on the window's touch view: the slot-0
// reader on Device 1 over I2C, and the drawing's point rows written into
// the route's worksheet.
class TouchViewRouteTouch final : public benches::RouteTouch {
public:
    static constexpr int Slot = 0;

    TouchViewRouteTouch(touchview::TouchView &view, station::Station &station)
        : m_view(view), m_station(station)
    {
    }

    QString startReader() override;
    void stopReader() override;
    void setPointLog(platform::Workbook *book, int sheet) override;
    int rowsLogged() const override;
    void setCurrentThreshold(int threshold) override;
    QPoint lastPoint() const override;

private:
    touchview::TouchView &m_view;
    station::Station &m_station;
    bool m_started = false;
};

} // namespace qvx::app
