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

BrickComponent::BrickComponent(Prober prober, LinkFactory makeTower, LinkFactory makeVirtual,
                               ArrivalWatch watch)
    : m_prober(std::move(prober))
    , m_makeTower(std::move(makeTower))
    , m_makeVirtual(std::move(makeVirtual))
    , m_watch(std::move(watch))
{
}

QString searchingNotice()
{
    return Words::tr("Zoekt de brick...");
}

void BrickComponent::LocatePort(QString& portName)
{
    // A port of ours still open would be in our own way (its lock), and a board found again is
    // greeted afresh anyway.
    const bool wasVirtual = m_active && m_active == m_virtual.get();
    if (m_active)
        m_active->ClosePort();
    setNotices({searchingNotice()});
    Located located = m_prober();
    portName = located.port.value_or(brick::virtualBrickPort());
    // A brick that takes over from the virtual one (plugged in late, or found by F5) is told.
    if (wasVirtual && located.port)
        located.notices.prepend(Words::tr(
                                    "Brick gevonden op %1; de virtuele brick rijdt niet meer")
                                    .arg(*located.port));
    setNotices(located.notices);
}

void BrickComponent::setNotices(const QStringList& notices)
{
    if (notices == m_notices)
        return;
    m_notices = notices;
    if (m_noticeHandler)
        m_noticeHandler(std::nullopt);
}

void BrickComponent::OpenPort(QString portName)
{
    if (m_active)
        m_active->ClosePort();
    std::unique_ptr<BrickLink>& chosen =
        portName == brick::virtualBrickPort() ? m_virtual : m_tower;
    if (!chosen) {
        chosen = (&chosen == &m_virtual ? m_makeVirtual : m_makeTower)();
        chosen->setNoticeHandler(m_noticeHandler);
    }
    m_active = chosen.get();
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
    for (BrickLink* made : {m_tower.get(), m_virtual.get()}) {
        if (made)
            made->setNoticeHandler(m_noticeHandler);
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
