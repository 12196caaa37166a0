#include "track/devices_line.h"

#include "common/number_text.h"

namespace korvalo {

QString devicesLine(const DevicesState& devices)
{
    QString brick;
    if (devices.virtualBrick && devices.standsIn())
        brick = devices.linkNote;  // it names the virtual brick, and why it drives
    else if (devices.virtualBrick)
        brick = QStringLiteral("virtuele brick");
    else if (devices.portName.isEmpty())
        brick = QStringLiteral("brick wordt gezocht");
    else if (devices.brickKind > 0)
        brick = QStringLiteral("brick op %1, type %2").arg(devices.portName, integerText(devices.brickKind));
    else
        brick = QStringLiteral("brick op ") + devices.portName;
    if (devices.linkDown)
        brick += QStringLiteral(": geen verbinding");
    if (!devices.linkNote.isEmpty() && !devices.standsIn())
        brick += QStringLiteral(" (") + devices.linkNote + u')';

    // What drives: the keys always do, a stick beside them.
    const QString stick = devices.joystickName.trimmed().isEmpty()
                              ? QStringLiteral("toetsenbord")
                              : devices.joystickName.trimmed() + QStringLiteral(" en toetsenbord");
    const QString sound = !devices.soundAvailable ? QStringLiteral("geen geluid")
                          : devices.muted         ? QStringLiteral("geluid uit (M)")
                                                  : QStringLiteral("geluid aan (M)");
    const QString separator = QStringLiteral("  \u00b7  ");
    QString line = brick + separator + stick + separator + sound;
    if (!devices.event.isEmpty())
        line += separator + QStringLiteral("event: ") + devices.event;
    return line;
}

}  // namespace korvalo
