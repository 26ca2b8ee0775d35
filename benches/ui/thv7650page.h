#pragma once

#include "ui_thv7650page.h"

#include <QWidget>
#include <memory>

namespace qvx::benches {
class BridgeChipTool;
}
namespace qvx::station {
class Station;
}

// "HV7650Q Tool": the update of the bridge chip's own firmware in Device 1.
class THV7650Page : public QWidget {
    Q_OBJECT
public:
    explicit THV7650Page(QWidget *parent = nullptr);
    ~THV7650Page() override;

    // Gives the page its station; the buttons do nothing before.
    void bind(qvx::station::Station &station);

    void BtnChooseFWClick();
    void BtnUpdateFWClick();

    Ui::THV7650Page ui;

private:
    qvx::station::Station *m_station = nullptr;
    std::unique_ptr<qvx::benches::BridgeChipTool> m_tool;
};
