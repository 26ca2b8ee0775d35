#include "platform/serialport.h"

#include "platform/error.h"

#include <QSerialPort>
#include <QSerialPortInfo>
#include <QFileInfo>
#include <poll.h>

namespace qvx::platform {

QtSerialPort::QtSerialPort(QObject *parent)
    : SerialPort(parent), m_port(std::make_unique<QSerialPort>())
{
    connect(m_port.get(), &QSerialPort::readyRead, this, &SerialPort::received);
    // A device that went away fails every later write and read: the port is
    // closed, after its own signal has returned.
    connect(m_port.get(), &QSerialPort::errorOccurred, this, [this](QSerialPort::SerialPortError e) {
        if (e != QSerialPort::ResourceError)
            return;
        const QString why = lostReason();
        QMetaObject::invokeMethod(
            this,
            [this, why] {
                if (!m_port->isOpen())
                    return;
                m_port->close();
                emit lost(why);
                emit closed();
            },
            Qt::QueuedConnection);
    });
}

QtSerialPort::~QtSerialPort() = default;

QString QtSerialPort::lostReason() const
{
    // The error text is whatever errno the last call left (often EAGAIN
    // from a read that found nothing); the line itself says what happened.
    if (const int fd = int(m_port->handle()); fd >= 0) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 0) > 0 && (p.revents & POLLHUP))
            return QStringLiteral("the line was hung up (device disconnected)");
    }
    const QString location = QSerialPortInfo(*m_port).systemLocation();
    if (!location.isEmpty() && !QFileInfo::exists(location))
        return QStringLiteral("the device was removed");
    return m_port->errorString();
}

bool QtSerialPort::isOpen() const
{
    return m_port->isOpen();
}

void QtSerialPort::open()
{
    if (m_port->isOpen())
        return;
    m_port->setPortName(settings.portName);
    m_port->setBaudRate(settings.baudRate);
    m_port->setDataBits(QSerialPort::DataBits(settings.dataBits));
    switch (settings.parity) {
    case 'E':
        m_port->setParity(QSerialPort::EvenParity);
        break;
    case 'O':
        m_port->setParity(QSerialPort::OddParity);
        break;
    case 'S':
        m_port->setParity(QSerialPort::SpaceParity);
        break;
    case 'M':
        m_port->setParity(QSerialPort::MarkParity);
        break;
    default:
        m_port->setParity(QSerialPort::NoParity);
        break;
    }
    m_port->setStopBits(settings.stopBits == 2   ? QSerialPort::TwoStop
                        : settings.stopBits == 3 ? QSerialPort::OneAndHalfStop
                                                 : QSerialPort::OneStop);
    m_port->setFlowControl(settings.flow == 'H'   ? QSerialPort::HardwareControl
                           : settings.flow == 'S' ? QSerialPort::SoftwareControl
                                                  : QSerialPort::NoFlowControl);
    if (!m_port->open(QIODevice::ReadWrite))
        throw StationError(
            QStringLiteral("Cannot open %1: %2").arg(settings.portName, m_port->errorString()));
    // Pseudo-terminals have no modem lines; failing to drop them is no fault.
    if (settings.flow != 'H')
        m_port->setRequestToSend(false);
    m_port->setDataTerminalReady(false);
    m_port->clearError();
    emit opened();
}

void QtSerialPort::close()
{
    if (!m_port->isOpen())
        return;
    m_port->close();
    emit closed();
}

bool QtSerialPort::write(const QByteArray &bytes)
{
    if (!m_port->isOpen())
        return false;
    return m_port->write(bytes) == bytes.size();
}

QByteArray QtSerialPort::readAll()
{
    return m_port->readAll();
}

QStringList serialPortNames()
{
    QStringList names;
    for (const QSerialPortInfo &info : QSerialPortInfo::availablePorts())
        names << info.portName();
    return names;
}

} // namespace qvx::platform
