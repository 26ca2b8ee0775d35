#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <memory>

class QSerialPort;

namespace qvx::platform {

// A serial port's settings; parity 'N', 'E', 'O', 'S' or 'M', stop bits 1
// or 2 (3 is one and a half), flow 'N' none, 'H' RTS/CTS, 'S' XON/XOFF.
struct SerialSettings {
    QString portName = QStringLiteral("ttyS0");
    int baudRate = 9600;
    int dataBits = 8;
    char parity = 'N';
    int stopBits = 1;
    char flow = 'N';
};

// A serial port as the robot link uses it. Events come on the owner's thread.
class SerialPort : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    SerialSettings settings;

    virtual bool isOpen() const = 0;
    // Opens with settings, DTR and RTS off; throws StationError when it cannot.
    virtual void open() = 0;
    virtual void close() = 0;
    // One write of the whole text; false when the port took it not.
    virtual bool write(const QByteArray &bytes) = 0;
    // What has arrived and was not read yet.
    virtual QByteArray readAll() = 0;

signals:
    void opened();
    void closed();
    void received();
    // The port went away while open (its device hung up or was removed):
    // why, then closed().
    void lost(const QString &why);
};

// The port through QSerialPort; any device path works, pseudo-terminals too.
class QtSerialPort final : public SerialPort {
    Q_OBJECT
public:
    explicit QtSerialPort(QObject *parent = nullptr);
    ~QtSerialPort() override;

    bool isOpen() const override;
    void open() override;
    void close() override;
    bool write(const QByteArray &bytes) override;
    QByteArray readAll() override;

private:
    // Why an open port stopped working, as the memo says it.
    QString lostReason() const;
    std::unique_ptr<QSerialPort> m_port;
};

// The names of the serial ports present, as QSerialPort takes them.
QStringList serialPortNames();

} // namespace qvx::platform
