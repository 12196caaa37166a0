#include "link/tower/tower_port.h"

#include "link/tower/emulator_publish.h"
#include "link/wire/wire_protocol.h"

#include <QCoreApplication>
#include <QFile>
#include <QLockFile>
#include <QStandardPaths>

#include <sys/stat.h>
#include <unistd.h>

namespace korvalo {

namespace {

// Its words for the player and the operator, in Dutch; i18n/ holds their English.
struct Words {
    Q_DECLARE_TR_FUNCTIONS(TowerLink)
};

// The most of what the brick sends that waits unread: between exchanges it is thrown away, and
// past this the port stops reading, so the sender waits instead of our memory filling.
constexpr qint64 kHeldInputCap = 16 * 1024;

// 115200 8N1, no flow control. The modem lines are left alone: a pseudo-terminal has none.
std::unique_ptr<QSerialPort> openSerial(const QString& device, QString& error,
                                        QSerialPort::SerialPortError* code = nullptr)
{
    auto port = std::make_unique<QSerialPort>();
    port->setReadBufferSize(kHeldInputCap);
    port->setPortName(device);
    port->setBaudRate(QSerialPort::Baud115200);
    port->setDataBits(QSerialPort::Data8);
    port->setParity(QSerialPort::NoParity);
    port->setStopBits(QSerialPort::OneStop);
    port->setFlowControl(QSerialPort::NoFlowControl);
    if (!port->open(QIODevice::ReadWrite)) {
        error = port->errorString();
        if (code)
            *code = port->error();
        return nullptr;
    }
    // Whatever a device sent before we came is no answer to us.
    port->clear(QSerialPort::Input);
    return port;
}

}  // namespace

bool portLost(QSerialPort::SerialPortError error)
{
    return error == QSerialPort::ResourceError || error == QSerialPort::ReadError;
}

std::unique_ptr<QSerialPort> openTowerPort(const QString& target, QString& error, QString* refusal,
                                           QSerialPort::SerialPortError* failure)
{
    QSerialPort::SerialPortError ignored = QSerialPort::NoError;
    QSerialPort::SerialPortError& code = failure ? *failure : ignored;
    // A lock of the user's own (another program of theirs, another game) is theirs to know of; one
    // another user holds may be meant to keep the game from its brick, and is told.
    auto lockRefusal = [&](const QString& device) {
        struct stat info {};
        if (refusal && code == QSerialPort::PermissionError
            && ::lstat(QFile::encodeName(serialLockFile(device)).constData(), &info) == 0
            && info.st_uid != getuid())
            *refusal = describeSerialLock(device);
    };
    if (!isPublishFile(target)) {
        auto port = openSerial(target, error, &code);
        if (!port)
            lockRefusal(target);
        return port;
    }
    QString why;
    const std::optional<CheckedPty> pty = readPublishedPort(target, &why);
    if (!pty) {
        code = QSerialPort::DeviceNotFoundError;
        error = why.isEmpty() ? Words::tr("er draait geen brick-emulator") : why;
        if (refusal)
            *refusal = why;
        return nullptr;
    }
    auto port = openSerial(pty->path(), error, &code);
    if (!port) {
        lockRefusal(pty->path());
        return nullptr;
    }
    if (!pty->sameDevice(port->handle())) {
        error = QStringLiteral("%1 changed while it was being opened").arg(pty->path());
        if (refusal)
            *refusal = error;
        return nullptr;
    }
    return port;
}

QString serialLockFile(const QString& device)
{
    // The folders Qt SerialPort looks in, in its order: the first readable one that holds the
    // file, or may hold it, is where the lock lives.
    QString name = device.startsWith(QLatin1String("/dev/")) ? device.mid(5) : device;
    name.replace(u'/', u'_');
    const QStringList folders = {
        QStringLiteral("/var/lock"), QStringLiteral("/etc/locks"),
        QStringLiteral("/var/spool/locks"), QStringLiteral("/var/spool/uucp"),
        QStringLiteral("/tmp"), QStringLiteral("/var/tmp"), QStringLiteral("/var/lock/lockdev"),
        QStringLiteral("/run/lock"), QStandardPaths::writableLocation(QStandardPaths::TempLocation)};
    for (const QString& folder : folders) {
        const QByteArray folderName = QFile::encodeName(folder);
        const QString path = folder + QStringLiteral("/LCK..") + name;
        struct stat info {};
        if (::access(folderName.constData(), R_OK) == 0
            && (::lstat(QFile::encodeName(path).constData(), &info) == 0
                || ::access(folderName.constData(), W_OK) == 0))
            return path;
    }
    return {};
}

QString describeSerialLock(const QString& device)
{
    const QString path = serialLockFile(device);
    struct stat info {};
    if (path.isEmpty() || ::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return {};
    qint64 pid = 0;
    QString host;
    QString program;
    QLockFile(path).getLockInfo(&pid, &host, &program);
    // The program's name is the lock holder's own text: shown short and printable only.
    const QString named =
        program.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(wire::wireSafe(program.left(64)));
    return Words::tr("vergrendeld door proces %1%2 van %3 (%4)")
        .arg(pid)
        .arg(named, userText(info.st_uid), path);
}

}  // namespace korvalo
