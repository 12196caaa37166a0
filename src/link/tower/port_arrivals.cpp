#include "link/tower/port_arrivals.h"

#include <QFileInfo>
#include <QSerialPortInfo>

namespace korvalo {

namespace {

// udev has made a device's node and its links well within this.
constexpr int kSettleMs = 300;

}  // namespace

PortArrivals::PortArrivals(QString publishFile, std::function<void()> arrived, QObject* parent)
    : QObject(parent)
    , m_publishFile(std::move(publishFile))
    , m_arrived(std::move(arrived))
{
    m_settle.setSingleShot(true);
    m_settle.setInterval(kSettleMs);
    connect(&m_settle, &QTimer::timeout, this, &PortArrivals::look);
    QStringList folders{QStringLiteral("/dev")};
    if (!m_publishFile.isEmpty())
        folders << QFileInfo(m_publishFile).absolutePath();
    for (const QString& folder : folders) {
        if (QFileInfo(folder).isDir())
            m_watcher.addPath(folder);
    }
    connect(&m_watcher, &QFileSystemWatcher::directoryChanged, this, [this] { m_settle.start(); });
    m_seen = present();
}

void PortArrivals::look()
{
    const QSet<QString> now = present();
    const bool grew = !(now - m_seen).isEmpty();
    m_seen = now;
    if (grew && m_arrived)
        m_arrived();
}

QSet<QString> PortArrivals::present() const
{
    QSet<QString> ports;
    const auto infos = QSerialPortInfo::availablePorts();
    for (const QSerialPortInfo& info : infos)
        ports << info.systemLocation();
    // An emulator publishes by writing a new file and renaming it into place: a new file is a
    // new emulator (or the same one on a new pty).
    const QFileInfo publish(m_publishFile);
    if (!m_publishFile.isEmpty() && publish.exists())
        ports << QStringLiteral("%1@%2").arg(m_publishFile).arg(publish.lastModified().toMSecsSinceEpoch());
    return ports;
}

}  // namespace korvalo
