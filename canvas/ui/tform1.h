#pragma once

#include <QTimer>
#include <QWidget>
#include <array>
#include <memory>

namespace Ui {
class TForm1;
}

namespace qvx::platform {
class Prompts;
} // namespace qvx::platform

namespace qvx::canvas {

class KeyShape;
class Marquill;

// The window "Halvoren - Marquill": thin handlers over Marquill.
class TForm1 final : public QWidget {
    Q_OBJECT
public:
    TForm1(Marquill &marquill, platform::Prompts &prompts, QWidget *parent = nullptr);
    ~TForm1() override;

    Ui::TForm1 &ui() { return *m_ui; }

    void Button1Click();
    void Button2Click();
    void RGReadOptionClick();
    void AddMessage(const QString &text);

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void bindOptions();
    void showFrame();

    std::unique_ptr<Ui::TForm1> m_ui;
    Marquill &m_marquill;
    platform::Prompts &m_prompts;
    std::array<KeyShape *, 8> m_keys{};
    // Frames come faster than anybody sees: the window shows the latest at
    // most this often, so that the reader, which waits for each frame's
    // drawing, is not held up by repaints.
    static constexpr int ShowEveryMs = 15;
    QTimer m_show;
};

} // namespace qvx::canvas
