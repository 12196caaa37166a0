/*
 * Asks the brick what it is and how the link stands, then acts on the answers. CheckBrick feeds
 * the kind it reads to SelectBrickKind and turns a Failure from its steps into an error report.
 * SelectBrickKind and ConfigureSensors, called on their own, leave a Failure to their caller. All
 * three need a link in the shared state.
 */
#include "run/brick_check.h"

#include "common/error_record.h"
#include "common/errors.h"
#include "link/brick_link.h"
#include "link/brick_vocabulary.h"
#include "run/error_report.h"

#include <QCoreApplication>

namespace korvalo {

namespace {

// Its words for the player and the operator, in Dutch; i18n/ holds their English.
struct Words {
    Q_DECLARE_TR_FUNCTIONS(BrickCheck)
};

}  // namespace

void CheckBrick(const BrickContext& context)
{
    BrickLink& link = *context.state.brickLink;
    try {
        const int32_t kind = link.QueryInfo(brick::kSelectorBrickKind);
        // Throws for a kind other than the supported ones, so brickKind keeps its earlier value
        // and neither the status query nor the beep follows.
        SelectBrickKind(context, kind);
        context.state.brickKind = kind;
        const int32_t status = link.QueryInfo(brick::kSelectorLinkStatus);
        if (status == brick::kStatusReady) {
            link.SendCommand(brick::beepCommand(kind), 0, 0);
            writeResult(context, QStringLiteral("Ok"));
        } else {
            writeResult(context, QStringLiteral("Not ready"));
        }
        // Reached whether the brick is ready or not, but skipped when a step above throws.
        link.SetLinkValueB(brick::kLinkValue);
        link.SetLinkValueA(brick::kLinkValue);
    } catch (const Failure& failure) {
        ReportError(context, failure.record());
    }
}

void SelectBrickKind(const BrickContext& context, int32_t kind)
{
    if (!brick::isKnownBrickKind(kind)) {
        throw Failure(errors::kUnknownBrickKind,
                      Words::tr("Onbekend bricktype %1: alleen de typen 5, 6 en 7 "
                                                              "worden ondersteund")
                          .arg(kind));
    }
    context.state.brickLink->SetBrickKind(static_cast<int16_t>(kind));
}

void ConfigureSensors(const BrickContext& context)
{
    for (const QString& command : brick::sensorSetUpCommands())
        context.state.brickLink->SendCommand(command, brick::kCommandArg2, 0);
}

}  // namespace korvalo
