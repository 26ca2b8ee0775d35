/*
 * Window for the touch canvas. It binds its checkboxes and combo boxes to Marquill's options,
 * sends button clicks to Marquill, and shows its messages, resolution and canvas placement.
 * Repaints are batched: every changed signal only starts a single-shot timer, and showFrame then
 * copies the point read-outs, key pens and frame count and redraws the canvas.
 */
#include "canvas/ui/tform1.h"

#include "canvas/marquill.h"
#include "canvas/ui/canvasview.h"
#include "canvas/ui/keyshape.h"
#include "platform/error.h"
#include "platform/numtext.h"
#include "platform/prompts.h"
#include "ui_tform1.h"

#include <QCloseEvent>

namespace qvx::canvas {

TForm1::TForm1(Marquill &marquill, platform::Prompts &prompts, QWidget *parent)
    : QWidget(parent), m_ui(std::make_unique<Ui::TForm1>()), m_marquill(marquill),
      m_prompts(prompts)
{
    m_ui->setupUi(this);
    m_keys = {m_ui->Key0Shape, m_ui->Key1Shape, m_ui->Key2Shape, m_ui->Key3Shape,
              m_ui->Key4Shape, m_ui->Key5Shape, m_ui->Key6Shape, m_ui->Key7Shape};
    // The view keeps a pointer to the canvas image, which is owned by Marquill.
    m_ui->Image1->setImage(&m_marquill.canvas().image());
    bindOptions();

    connect(m_ui->Button1, &QPushButton::clicked, this, &TForm1::Button1Click);
    // The record button toggles the connection exactly like Button1.
    connect(m_ui->RecordButton, &QPushButton::clicked, this, &TForm1::Button1Click);
    connect(m_ui->Button2, &QPushButton::clicked, this, &TForm1::Button2Click);
    connect(m_ui->RGReadOptionInt, &QRadioButton::clicked, this, &TForm1::RGReadOptionClick);
    connect(m_ui->RGReadOptionPolling, &QRadioButton::clicked, this, &TForm1::RGReadOptionClick);

    connect(&m_marquill, &Marquill::message, this, &TForm1::AddMessage);
    connect(&m_marquill, &Marquill::readingChanged, this, [this](bool reading) {
        m_ui->Button1->setText(reading ? QStringLiteral("Disconnect") : QStringLiteral("Connect"));
    });
    connect(&m_marquill, &Marquill::resolutionRead, this, [this](int x, int y) {
        m_ui->XChEdit->setText(QString::number(x));
        m_ui->YChEdit->setText(QString::number(y));
    });
    connect(&m_marquill, &Marquill::canvasFitted, this,
            [this](const QRect &geometry) { m_ui->Image1->setGeometry(geometry); });
    m_show.setSingleShot(true);
    m_show.setInterval(ShowEveryMs);
    connect(&m_show, &QTimer::timeout, this, &TForm1::showFrame);
    // The timer is started only if idle, so a stream of frames leads to at most one repaint every
    // ShowEveryMs instead of pushing it back.
    connect(&m_marquill, &Marquill::changed, this, [this] {
        if (!m_show.isActive())
            m_show.start();
    });
}

TForm1::~TForm1() = default;

void TForm1::bindOptions()
{
    CanvasOptions &o = m_marquill.options;
    const std::pair<QCheckBox *, bool CanvasOptions::*> boxes[] = {
        {m_ui->TopDownMappingCB, &CanvasOptions::TopDownMapping},
        {m_ui->LineModeCB, &CanvasOptions::LineMode},
        {m_ui->SinglePointCB, &CanvasOptions::SinglePoint},
        {m_ui->DownUpMarkCB, &CanvasOptions::DownUpMark},
        {m_ui->CkTwoLineMode, &CanvasOptions::TwoLineMode},
        {m_ui->GuideLineCB, &CanvasOptions::GuideLine},
        {m_ui->BrushEnabledCB, &CanvasOptions::BrushEnabled},
        {m_ui->MouseInputCB, &CanvasOptions::MouseInput},
        {m_ui->HandWritingCB, &CanvasOptions::HandWriting},
    };
    for (const auto &[box, flag] : boxes) {
        // Each option takes the box's current state before changes are followed.
        o.*flag = box->isChecked();
        connect(box, &QCheckBox::toggled, this, [&o, flag = flag](bool on) { o.*flag = on; });
    }
    // Text that is not a number, or a pitch the guide cannot divide by, keeps the value.
    const std::tuple<QComboBox *, int CanvasOptions::*, int> combos[] = {
        {m_ui->SensorPitchCB, &CanvasOptions::SensorPitch, 1},
        {m_ui->BrushNumberCB, &CanvasOptions::BrushNumber, 0},
    };
    for (const auto &[combo, value, least] : combos) {
        // A pitch must be at least 1 and a brush number at least 0. For example, "0" leaves the
        // pitch as it was, and text that is not a number changes neither.
        auto store = [&o, value = value, least = least](const QString &text) {
            const auto n = platform::tryParseInt(text);
            if (n && *n >= least)
                o.*value = *n;
        };
        store(combo->currentText());
        connect(combo, &QComboBox::currentTextChanged, this, store);
    }
    // Marquill reads this index only when connecting.
    o.TouchProtocol = m_ui->CmdProtocolCB->currentIndex();
    connect(m_ui->CmdProtocolCB, &QComboBox::currentIndexChanged, this,
            [&o](int index) { o.TouchProtocol = index; });
}

void TForm1::Button1Click()
{
    try {
        m_marquill.Button1Click(m_ui->EdtI2CAddr->text());
    } catch (const platform::StationError &e) {
        m_prompts.message(e.text());
    }
}

void TForm1::Button2Click()
{
    m_marquill.ClearCanvas();
}

void TForm1::RGReadOptionClick()
{
    m_marquill.RGReadOptionClick(m_ui->RGReadOptionInt->isChecked() ? 0 : 1);
}

void TForm1::AddMessage(const QString &text)
{
    m_ui->MsgListBox->addItem(text);
    // The list scrolls to the newest message.
    m_ui->MsgListBox->setCurrentRow(m_ui->MsgListBox->count() - 1);
}

void TForm1::showFrame()
{
    const Canvas &canvas = m_marquill.canvas();
    QLabel *texts[2][3] = {{m_ui->P1X, m_ui->P1Y, m_ui->P1W}, {m_ui->P2X, m_ui->P2Y, m_ui->P2W}};
    for (int i = 0; i < 2; ++i) {
        for (int k = 0; k < 3; ++k)
            texts[i][k]->setText(QString::number(canvas.pointText(i)[size_t(k)]));
    }
    for (int k = 0; k < 8; ++k)
        m_keys[size_t(k)]->setPen(canvas.key(k).colour, canvas.key(k).width);
    m_ui->FrameCountText->setText(QString::number(m_marquill.frameCount()));
    m_ui->Image1->update();
}

void TForm1::closeEvent(QCloseEvent *event)
{
    // FormClose waits for the reading threads before the window closes.
    m_marquill.FormClose();
    QWidget::closeEvent(event);
}

} // namespace qvx::canvas
