#pragma once

#include <QSerialPort>
#include <QString>

#include <memory>

namespace korvalo {

// Opens a device as named, or the pty a publish file names: checked on a descriptor of its own
// first, then confirmed to be the very device the serial port opened by its path. 115200 8N1, no
// flow control; what the device sent before we came is thrown away. Where someone else may be
// keeping us out (a lock, a publish file not as it must be), refusal says how; failure is the
// serial port's error where it would not open.
std::unique_ptr<QSerialPort> openTowerPort(const QString& target, QString& error, QString* refusal,
                                           QSerialPort::SerialPortError* failure = nullptr);

// A port whose reads fail or find the end has hung up (unplugged, or the emulator's pty closed);
// the port would signal it again at once, for ever.
bool portLost(QSerialPort::SerialPortError error);

// Where Qt SerialPort keeps the lock file of a device; empty when no lock folder serves.
QString serialLockFile(const QString& device);

// Who holds the serial lock file that keeps a device from being opened, as Qt SerialPort finds
// it: "locked by process 4242 (minicom) of user bob (/run/lock/LCK..ttyUSB0)". Empty when none.
QString describeSerialLock(const QString& device);

}  // namespace korvalo
