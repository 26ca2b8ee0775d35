/*
 * Connects the power, idle, proximity and flash-read buttons to a controller bench, which is built
 * when the page is bound to a station. Flash dumps are shown through a model the page owns. The
 * page keeps the last dump, so saving writes whatever the latest successful read left there.
 */
#include "benches/ui/thvnpage.h"

#include "benches/ui/flashdumpmodel.h"

#include <QHeaderView>

using qvx::benches::ControllerBench;

// The model has the page as its Qt parent, which deletes it.
THvnPage::THvnPage(QWidget *parent) : QWidget(parent), m_model(new FlashDumpModel(this))
{
    ui.setupUi(this);
    auto *grid = ui.SGReadResult;
    grid->setModel(m_model);
    // Cells are fixed at 34 by 16 pixels, so dragging cannot resize the dump grid.
    grid->horizontalHeader()->setDefaultSectionSize(34);
    grid->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    grid->verticalHeader()->setDefaultSectionSize(16);
    grid->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);

    // Each button is paired with its handler, and the loop below connects them all the same way.
    const std::pair<QPushButton *, void (THvnPage::*)()> handlers[] = {
        {ui.BtnPowerOn, &THvnPage::BtnPowerOnClick},
        {ui.BtnPowerDown, &THvnPage::BtnPowerDownClick},
        {ui.BtnEnableIdle, &THvnPage::BtnEnableIdleClick},
        {ui.BtnDisableIdle, &THvnPage::BtnDisableIdleClick},
        {ui.BtnGetPowerStatus, &THvnPage::BtnGetPowerStatusClick},
        {ui.BtnProximityOn, &THvnPage::BtnProximityOnClick},
        {ui.BtnProximityOff, &THvnPage::BtnProximityOffClick},
        {ui.BtnGetProximityStatus, &THvnPage::BtnGetProximityStatusClick},
        {ui.BtnStartRead, &THvnPage::BtnStartReadClick},
        {ui.BtnSaveReadResult, &THvnPage::BtnSaveReadResultClick},
    };
    for (const auto &[button, handler] : handlers)
        connect(button, &QPushButton::clicked, this, handler);
}

THvnPage::~THvnPage() = default;

void THvnPage::bind(qvx::station::Station &station)
{
    // Binding a second time replaces the bench.
    m_bench = std::make_unique<ControllerBench>(station);
}

void THvnPage::prepareFlashGrid()
{
    m_model->showHeaders();
}

void THvnPage::BtnPowerOnClick()
{
    if (m_bench)
        m_bench->PowerOn();
}

void THvnPage::BtnPowerDownClick()
{
    if (m_bench)
        m_bench->PowerDown();
}

void THvnPage::BtnEnableIdleClick()
{
    if (m_bench)
        m_bench->EnableIdle();
}

void THvnPage::BtnDisableIdleClick()
{
    if (m_bench)
        m_bench->DisableIdle();
}

void THvnPage::BtnGetPowerStatusClick()
{
    if (!m_bench)
        return;
    // When the bench returns no text, the edit keeps what it already showed.
    if (const auto text = m_bench->GetPowerStatus())
        ui.EdtPowerStatus->setText(*text);
}

void THvnPage::BtnProximityOnClick()
{
    if (m_bench)
        m_bench->ProximityOn();
}

void THvnPage::BtnProximityOffClick()
{
    if (m_bench)
        m_bench->ProximityOff();
}

void THvnPage::BtnGetProximityStatusClick()
{
    if (!m_bench)
        return;
    if (const auto text = m_bench->GetProximityStatus())
        ui.EdtProximityStatus->setText(*text);
}

void THvnPage::BtnStartReadClick()
{
    // The grid changes only when the read succeeds.
    if (m_bench && m_bench->ReadFlash(m_dump))
        m_model->show(m_dump.FlashReadBuffer);
}

void THvnPage::BtnSaveReadResultClick()
{
    // Saves the dump as it stands, which may come from an earlier read.
    if (m_bench)
        m_bench->SaveReadResult(m_dump);
}
