/*
 * Brings up the link to the brick step by step when the game starts and closes it when the game
 * ends. The steps share the port name and the link in the game state and write their outcome to
 * the status box, each replacing the line before.
 */
#include "run/connection.h"

#include "common/error_record.h"
#include "link/brick_link.h"
#include "link/brick_vocabulary.h"
#include "run/brick_check.h"
#include "run/error_report.h"

namespace korvalo {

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
        // The answer is dropped, as CheckBrick asks for the kind again and stores it; a failure
        // here skips the status line.
        context.state.brickLink->QueryInfo(brick::kSelectorBrickKind);
        const int32_t status = context.state.brickLink->QueryInfo(brick::kSelectorLinkStatus);
        writeResult(context, brick::linkStatusText(status));
    } catch (const Failure&) {
        // Dropped without a trace: the status box keeps what the step before wrote.
    }
}

// The first four steps catch their own Failure, so a port that does not open still leads to the
// status query and the brick check. ConfigureSensors lets its Failure through; the threshold then
// keeps its earlier value, and at the initial 0 PollBrick charges no points.
void runConnectionSequence(const BrickContext& context)
{
    try {
        FindBrickPort(context);
        OpenBrickPort(context);
        ShowBrickStatus(context);
        CheckBrick(context);
        ConfigureSensors(context);
        context.state.penaltyThreshold = kStartPenaltyThreshold;
    } catch (const Failure& failure) {
        ReportError(context, failure.record());
    }
}

QString connectionLine(const QString& portName, const QString& status)
{
    QString where;
    if (portName == brick::virtualBrickPort())
        where = QStringLiteral("no brick answered; the built-in virtual brick stands in");
    else if (portName.isEmpty())
        where = QStringLiteral("no brick port was found");
    else
        where = QStringLiteral("the brick is on ") + portName;
    // The status box may hold a second line with the link's notice; joined with "; " the result
    // stays one line, as in "the brick is on COM3 (status: Ok; notice)".
    const QString said = QString(status).replace(u'\n', QStringLiteral("; ")).trimmed();
    return said.isEmpty() ? where : where + QStringLiteral(" (status: ") + said + u')';
}

void closeBrickPort(GameState& state)
{
    if (!state.brickLink)
        return;
    try {
        state.brickLink->ClosePort();
    } catch (const Failure&) {
        // The program is ending; nothing is left to tell.
    }
}

}  // namespace korvalo
