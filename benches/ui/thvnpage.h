#pragma once

#include "benches/controllerbench.h"
#include "benches/flashdump.h"
#include "ui_thvnpage.h"

#include <QWidget>
#include <memory>

class FlashDumpModel;

// "Power/Read Flash": direct commands to the controller of Device 1 and the
// dump of its flash. The handlers only pass on to the bench and show.
class THvnPage : public QWidget {
    Q_OBJECT
public:
    explicit THvnPage(QWidget *parent = nullptr);
    ~THvnPage() override;

    // Gives the page its station; the buttons do nothing before.
    void bind(qvx::station::Station &station);

    // Column headers 00..0f and row headers 0000.. for the flash dump.
    void prepareFlashGrid();

    void BtnPowerOnClick();
    void BtnPowerDownClick();
    void BtnEnableIdleClick();
    void BtnDisableIdleClick();
    void BtnGetPowerStatusClick();
    void BtnProximityOnClick();
    void BtnProximityOffClick();
    void BtnGetProximityStatusClick();
    void BtnStartReadClick();
    void BtnSaveReadResultClick();

    FlashDumpModel &flashModel() { return *m_model; }
    qvx::benches::FlashDump &flashDump() { return m_dump; }

    Ui::THvnPage ui;

private:
    std::unique_ptr<qvx::benches::ControllerBench> m_bench;
    qvx::benches::FlashDump m_dump;
    FlashDumpModel *m_model;
};
