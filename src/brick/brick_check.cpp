/*
 * Asks the link for the brick's kind, hands that kind back to it, then reads the status and
 * answers with a text and, when ready, a sound. A Failure in any step of the check skips the steps
 * after it and goes to ReportError, while kind selection and sensor set-up let theirs pass to the
 * caller.
 */
#include "brick/brick_check.h"

#include "brick/brick_link.h"
#include "brick/error_report.h"
#include "common/error_record.h"

#include <QStringList>

namespace korvalo {

namespace {
constexpr int kLinkValue = 2400;
}

void CheckBrick(const BrickContext& context)
{
    BrickLink& link = *context.state.brickLink;
    try {
        const int32_t kind = link.QueryInfo(6);
        // An unsupported kind throws here, so neither the status query nor the link values are
        // reached.
        SelectBrickKind(context, kind);
        const int32_t status = link.QueryInfo(3);
        if (status == 1) {
            link.SendCommand(kind == 5 ? QStringLiteral("sound 25") : QStringLiteral("sound 3"), 0, 0);
            writeResult(context, QStringLiteral("Ok"));
        } else {
            writeResult(context, QStringLiteral("Not ready"));
        }
        // A brick that is not ready gets its link values too; only a Failure skips them.
        link.SetLinkValueB(kLinkValue);
        link.SetLinkValueA(kLinkValue);
    } catch (const Failure& failure) {
        ReportError(context, failure.record());
    }
}

void SelectBrickKind(const BrickContext& context, int32_t kind)
{
    // The range is checked before the cast to int16_t, which could otherwise turn 65541 into 5.
    if (kind < 5 || kind > 7) {
        throw Failure(kUnknownBrickKindError,
                      QStringLiteral("Unknown brick kind %1: only kinds 5, 6 and 7 are supported")
                          .arg(kind));
    }
    context.state.brickLink->SetBrickKind(static_cast<int16_t>(kind));
}

void ConfigureSensors(const BrickContext& context)
{
    static const QStringList commands = {
        QStringLiteral("sent 0,1"),   QStringLiteral("sent 1,3"),   QStringLiteral("sent 2,1"),
        QStringLiteral("senm 0,1,0"), QStringLiteral("senm 1,4,0"), QStringLiteral("senm 2,1,0"),
    };
    for (const QString& command : commands)
        context.state.brickLink->SendCommand(command, 2, 0);
}

}  // namespace korvalo
