/*
 * Runs the start-up steps on the shared link and writes their outcomes to the status box. The port
 * name travels through the shared state: finding fills it, opening reads it. Finding, opening and
 * status each catch their own link failures, so one that fails does not keep the next from
 * running.
 */
#include "brick/connection.h"

#include "brick/brick_check.h"
#include "brick/brick_link.h"
#include "brick/error_report.h"
#include "common/error_record.h"

namespace korvalo {

QString linkStatusText(int32_t code)
{
    switch (code) {
    case 0: return QStringLiteral("Downloading");
    case 1: return QStringLiteral("Ready");
    case 3: return QStringLiteral("Not opened");
    case 4: return QStringLiteral("No tower");
    case 5: return QStringLiteral("Bad tower");
    case 6: return QStringLiteral("No brick");
    case 7: return QStringLiteral("No firmware");
    case 8: return QStringLiteral(" bad battery");
    case 11: return QStringLiteral("Bad comms");
    case 12: return QStringLiteral("Busy");
    default:
        // A code outside the table shows its number, with an extra space where a minus sign would
        // stand: 2 gives "Status:  2" and -1 gives "Status: -1".
        return QStringLiteral("Status: ") + (code >= 0 ? QStringLiteral(" ") : QString())
               + QString::number(code);
    }
}

void FindBrickPort(const BrickContext& context)
{
    try {
        context.state.brickLink->LocatePort(context.state.portName);
        writeResult(context, QStringLiteral("Port: ") + context.state.portName);
    } catch (const Failure& failure) {
        ReportError(context, failure.record());
    }
}

void OpenBrickPort(const BrickContext& context)
{
    try {
        context.state.brickLink->OpenPort(context.state.portName);
        writeResult(context, QStringLiteral("Opened ") + context.state.portName);
    } catch (const Failure& failure) {
        ReportError(context, failure.record());
    }
}

void ShowBrickStatus(const BrickContext& context)
{
    try {
        // The kind is not used here, but a link that cannot answer this query ends the step before
        // the status is asked.
        context.state.brickLink->QueryInfo(6);
        const int32_t status = context.state.brickLink->QueryInfo(3);
        writeResult(context, linkStatusText(status));
    } catch (const Failure&) {
        // Dropped without a trace: the status box keeps what the step before wrote.
    }
}

void runConnectionSequence(const BrickContext& context)
{
    try {
        FindBrickPort(context);
        OpenBrickPort(context);
        ShowBrickStatus(context);
        CheckBrick(context);
        ConfigureSensors(context);
        // Reached only when all sensor commands went through; after a failure there the threshold
        // keeps its former value, 0 in a fresh GameState.
        context.state.penaltyThreshold = 34;
    } catch (const Failure& failure) {
        ReportError(context, failure.record());
    }
}

void closeBrickPort(GameState& state)
{
    // Without a link there is nothing to close, and calling through the null pointer would crash.
    if (!state.brickLink)
        return;
    try {
        state.brickLink->ClosePort();
    } catch (const Failure&) {
        // The program is ending; nothing is left to tell.
    }
}

}  // namespace korvalo
