#pragma once

#include <QWidget>
#include <functional>

// A window the station shows modally: showModal returns once it is closed,
// through a button or the close box.
class ModalWindow : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;

    void showModal();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    std::function<void()> m_closed;
};
