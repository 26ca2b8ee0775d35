/*
 * Lets the operator pick a firmware file and start the bridge chip update. The update runs through
 * a tool built when the page is bound to a station, and the tool reports progress through two
 * callbacks that drive the page's progress bar.
 */
#include "benches/ui/thv7650page.h"

#include "benches/bridgechiptool.h"
#include "platform/prompts.h"
#include "platform/ui/progressbar.h"
#include "station/station.h"

THV7650Page::THV7650Page(QWidget *parent) : QWidget(parent)
{
    ui.setupUi(this);
    connect(ui.BtnChooseFW, &QPushButton::clicked, this, &THV7650Page::BtnChooseFWClick);
    connect(ui.BtnUpdateFW, &QPushButton::clicked, this, &THV7650Page::BtnUpdateFWClick);
}

THV7650Page::~THV7650Page() = default;

void THV7650Page::bind(qvx::station::Station &station)
{
    m_station = &station;
    // Binding again replaces the tool and its callbacks.
    m_tool = std::make_unique<qvx::benches::BridgeChipTool>(station);
    // The update holds the window thread from start to end.
    m_tool->progress = [this](int percent) {
        // moveBar receives the station's busy state along with the percent.
        qvx::platform::moveBar(ui.ProgressBar7, percent, m_station->busy.busy());
    };
    m_tool->showProgress = [this](bool shown) { ui.ProgressBar7->setVisible(shown); };
}

void THV7650Page::BtnChooseFWClick()
{
    if (!m_station)
        return;
    const QString path =
        m_station->prompts.openFile(QString(), m_station->paths.BridgeChipDir,
                                    QStringLiteral("HV7650Q BIN files (*.bin *.BIN)"));
    // A cancelled dialog returns an empty path and leaves the edit unchanged.
    if (!path.isEmpty())
        ui.EdtFirmware->setText(path);
}

void THV7650Page::BtnUpdateFWClick()
{
    if (m_tool)
        m_tool->UpdateClick(ui.EdtFirmware->text());
}
