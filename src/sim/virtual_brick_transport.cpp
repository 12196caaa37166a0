#include "sim/virtual_brick_transport.h"

#include "link/brick_vocabulary.h"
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

BrickTransport virtualBrickTransport(std::function<void(const VirtualBrick*)> madeVirtual)
{
    BrickTransport made;
    made.name = QStringLiteral("virtual brick");
    made.find = [](BrickSearch& search) -> std::optional<QString> {
        // The notice leads with why: the devices line shows it alone.
        if (const QString notice = virtualBrickNotice(search.passedOver); !notice.isEmpty())
            search.notices.prepend(notice);
        return brick::virtualBrickPort();
    };
    made.opens = [](const QString& portName) { return portName == brick::virtualBrickPort(); };
    made.make = [madeVirtual = std::move(madeVirtual)] {
        auto virtualBrick = std::make_unique<VirtualBrick>();
        if (madeVirtual)
            madeVirtual(virtualBrick.get());
        return virtualBrick;
    };
    return made;
}

}  // namespace korvalo
