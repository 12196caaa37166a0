#include "run/brick_factory.h"

#include "link/brick_component.h"
#include "link/tower/emulator_publish.h"
#include "link/tower/port_arrivals.h"
#include "sim/virtual_brick.h"

#include <QCoreApplication>

namespace korvalo {

namespace {

// Its words for the player and the operator, in Dutch; i18n/ holds their English.
struct Words {
    Q_DECLARE_TR_FUNCTIONS(BrickSearch)
};

QString verdictText(PortVerdict verdict)
{
    switch (verdict) {
    case PortVerdict::Silent: return Words::tr("antwoordt niet");
    case PortVerdict::WrongVersion:
        return Words::tr("spreekt een andere protocolversie");
    case PortVerdict::Garbled:
        return Words::tr("geeft geen leesbaar antwoord");
    case PortVerdict::Busy: return Words::tr("is bezet");
    case PortVerdict::Refused: return Words::tr("is geweigerd");
    case PortVerdict::Unreadable: return Words::tr("gaat niet open");
    }
    return {};
}

// The port a search found, held open until the tower link takes it.
struct Found {
    QString port;
    std::unique_ptr<QSerialPort> serial;
};

}  // namespace

QString virtualBrickNotice(const QList<PassedPort>& passedOver)
{
    // Ports meant to be a brick, and ports another user keeps us from (told in English too).
    QStringList ports;
    for (const PassedPort& passed : passedOver) {
        if (passed.expected || !passed.refusal.isEmpty())
            ports << QStringLiteral("%1 %2").arg(passed.port, verdictText(passed.verdict));
    }
    if (ports.isEmpty())
        return {};
    return Words::tr("Virtuele brick, geen robot: %1")
        .arg(ports.join(QStringLiteral("; ")));
}

std::unique_ptr<BrickLink> createBrickLink(TowerTiming timing, QString publishFile,
                                           std::function<void(const VirtualBrick*)> madeVirtual,
                                           BrickSearchSetup setup)
{
    if (publishFile.isEmpty())
        publishFile = emulatorPublishPath();
    auto found = std::make_shared<Found>();
    BrickComponent::ArrivalWatch watch;
    if (setup.watchArrivals) {
        watch = [publishFile](std::function<void()> arrived) -> std::unique_ptr<QObject> {
            return std::make_unique<PortArrivals>(publishFile, std::move(arrived));
        };
    }
    return std::make_unique<BrickComponent>(
        [timing, publishFile, setup, found]() {
            TowerSearch search = locateTower(timing.search, setup.namedPort, publishFile,
                                             *systemSteadyClock(), setup.keepAlive);
            found->port = search.port;
            found->serial = std::move(search.serial);
            BrickComponent::Located located{std::nullopt, {}};
            if (found->serial)
                located.port = search.port;
            // On the virtual brick the notice leads with why: the devices line shows it alone.
            else if (const QString notice = virtualBrickNotice(search.passedOver); !notice.isEmpty())
                located.notices << notice;
            located.notices << search.skippedLines();
            return located;
        },
        [timing, found] {
            return std::make_unique<TowerLink>(timing, systemSteadyClock(),
                                               [found](const QString& path) {
                                                   std::unique_ptr<QSerialPort> serial;
                                                   if (path == found->port)
                                                       serial = std::move(found->serial);
                                                   return serial;
                                               });
        },
        [madeVirtual] {
            auto brick = std::make_unique<VirtualBrick>();
            if (madeVirtual)
                madeVirtual(brick.get());
            return brick;
        },
        std::move(watch));
}

}  // namespace korvalo
