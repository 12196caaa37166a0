#include "track/devices_line.h"

#include "common/number_text.h"

#include <QCoreApplication>

namespace korvalo {

namespace {

// Its words for the player and the operator, in Dutch; i18n/ holds their English.
struct Words {
    Q_DECLARE_TR_FUNCTIONS(DevicesLine)
};

}  // namespace

QString devicesLine(const DevicesState& devices)
{
    QString brick;
    if (devices.virtualBrick && devices.standsIn())
        brick = devices.linkNote;  // it names the virtual brick, and why it drives
    else if (devices.virtualBrick)
        brick = Words::tr("virtuele brick");
    else if (devices.portName.isEmpty())
        brick = Words::tr("brick wordt gezocht");
    else if (devices.brickKind > 0)
        brick = Words::tr("brick op %1, type %2")
                    .arg(devices.portName, integerText(devices.brickKind));
    else
        brick = Words::tr("brick op %1").arg(devices.portName);
    if (devices.linkDown)
        brick += Words::tr(": geen verbinding");
    if (!devices.linkNote.isEmpty() && !devices.standsIn())
        brick += QStringLiteral(" (") + devices.linkNote + u')';

    // What drives: the keys always do, a stick beside them.
    const QString stick =
        devices.joystickName.trimmed().isEmpty()
            ? Words::tr("toetsenbord")
            : Words::tr("%1 en toetsenbord").arg(devices.joystickName.trimmed());
    const QString sound = !devices.soundAvailable ? Words::tr("geen geluid")
                          : devices.muted ? Words::tr("geluid uit (M)")
                                          : Words::tr("geluid aan (M)");
    const QString separator = QStringLiteral("  \u00b7  ");
    QString line = brick + separator + stick + separator + sound;
    if (!devices.event.isEmpty())
        line += separator + QStringLiteral("event: ") + devices.event;
    return line;
}

}  // namespace korvalo
