#include "link/brick_component.h"

#include "common/error_record.h"
#include "common/errors.h"
#include "link/brick_vocabulary.h"

#include <QCoreApplication>

namespace korvalo {

namespace {

// Its words for the player and the operator, in Dutch; i18n/ holds their English.
struct Words {
    Q_DECLARE_TR_FUNCTIONS(BrickSearch)
};

}  // namespace

BrickComponent::BrickComponent(const QList<BrickTransport>& transports, ArrivalWatch watch)
    : m_watch(std::move(watch))
{
    m_ways.reserve(size_t(transports.size()));
    for (const BrickTransport& transport : transports)
        m_ways.push_back(Way{transport, nullptr});
}

QString searchingNotice()
{
    return Words::tr("Zoekt de brick...");
}

void BrickComponent::LocatePort(QString& portName)
{
    // A port of ours still open would be in our own way (its lock), and a board found again is
    // greeted afresh anyway.
    const bool wasVirtual = m_active && m_activePort == brick::virtualBrickPort();
    if (m_active)
        m_active->ClosePort();
    setNotices({searchingNotice()});
    BrickSearch search;
    m_foundBy = nullptr;
    m_foundPort.clear();
    for (Way& way : m_ways) {
        if (const std::optional<QString> port = way.transport.find(search)) {
            m_foundPort = *port;
            m_foundBy = &way;
            break;
        }
    }
    portName = m_foundPort;
    // A brick that takes over from the virtual one (plugged in late, or found by F5) is told.
    if (wasVirtual && m_foundBy && portName != brick::virtualBrickPort())
        search.notices.prepend(Words::tr(
                                   "Brick gevonden op %1; de virtuele brick rijdt niet meer")
                                   .arg(portName));
    setNotices(search.notices);
}

void BrickComponent::setNotices(const QStringList& notices)
{
    if (notices == m_notices)
        return;
    m_notices = notices;
    if (m_noticeHandler)
        m_noticeHandler(std::nullopt);
}

BrickComponent::Way* BrickComponent::wayOpening(const QString& portName)
{
    if (m_foundBy && portName == m_foundPort)
        return m_foundBy;
    // Rules of their own first: the way without one takes every other name.
    for (Way& way : m_ways) {
        if (way.transport.opens && way.transport.opens(portName))
            return &way;
    }
    for (Way& way : m_ways) {
        if (!way.transport.opens)
            return &way;
    }
    return nullptr;
}

void BrickComponent::OpenPort(QString portName)
{
    if (m_active)
        m_active->ClosePort();
    Way* way = wayOpening(portName);
    if (!way)
        failNotOpen();
    if (!way->link) {
        way->link = way->transport.make();
        way->link->setNoticeHandler(m_noticeHandler);
    }
    m_active = way->link.get();
    m_activePort = portName;
    // A tower that fails to open stays chosen: later calls reconnect to it.
    m_active->OpenPort(portName);
}

void BrickComponent::ClosePort()
{
    if (m_active)
        m_active->ClosePort();
}

int32_t BrickComponent::QueryInfo(int selector)
{
    // Before any port is open the status is "Not opened", as the virtual brick says too.
    if (!m_active && selector == brick::kSelectorLinkStatus)
        return brick::kStatusNotOpened;
    return link().QueryInfo(selector);
}

int32_t BrickComponent::SendCommand(const QString& command, int32_t arg2, int32_t arg3,
                                    const std::optional<QVariant>& extra)
{
    return link().SendCommand(command, arg2, arg3, extra);
}

void BrickComponent::SetBrickKind(int16_t kind)
{
    link().SetBrickKind(kind);
}

void BrickComponent::SetLinkValueA(int value)
{
    link().SetLinkValueA(value);
}

void BrickComponent::SetLinkValueB(int value)
{
    link().SetLinkValueB(value);
}

QString BrickComponent::linkNotice() const
{
    QStringList lines = m_notices;
    if (m_active && !m_active->linkNotice().isEmpty())
        lines << m_active->linkNotice();
    return lines.join(u'\n');
}

void BrickComponent::setNoticeHandler(NoticeHandler handler)
{
    m_noticeHandler = std::move(handler);
    for (Way& way : m_ways) {
        if (way.link)
            way.link->setNoticeHandler(m_noticeHandler);
    }
}

void BrickComponent::setArrivalHandler(ArrivalHandler handler)
{
    m_watcher.reset();
    if (handler && m_watch)
        m_watcher = m_watch(std::move(handler));
}

BrickLink& BrickComponent::link()
{
    if (!m_active)
        failNotOpen();
    return *m_active;
}

}  // namespace korvalo
