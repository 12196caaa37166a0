/*
 * Builds the status box's text and reports failures. The plain line is kept in resultText apart
 * from the link's notice, so it can be written again with a newer notice without the old one
 * piling up.
 */
#include "run/error_report.h"

#include "link/brick_vocabulary.h"

namespace korvalo {

QString errorLine(const ErrorRecord& error)
{
    // The cast keeps the bit pattern of a negative number: -1 becomes FFFFFFFF, not "-1".
    const QString hex = QString::number(static_cast<uint32_t>(error.number), 16).toUpper();
    return QStringLiteral("Error ") + hex + u' ' + error.description;
}

void writeResult(const BrickContext& context, const QString& text)
{
    context.state.resultText = text;
    const QString notice = context.state.brickLink ? context.state.brickLink->linkNotice() : QString();
    if (notice.isEmpty())
        context.status->setText(text);
    else
        context.status->setText(text.isEmpty() ? notice : text + u'\n' + notice);
}

void showLinkNotice(const BrickContext& context, const std::optional<BrickLink::LinkChange>& change)
{
    // Without a change the current line is written again, just to renew the notice below it; with
    // one, the news becomes the current line.
    QString line = context.state.resultText;
    if (change)
        line = change->failure ? errorLine(*change->failure) : brick::linkStatusText(change->status);
    writeResult(context, line);
}

void ReportError(const BrickContext& context, const ErrorRecord& error)
{
    writeResult(context, errorLine(error));
    CheckErrorHelp(context, error);
}

void CheckErrorHelp(const BrickContext& context, const ErrorRecord& error)
{
    if (error.helpFile.isEmpty())
        context.messages.show(QStringLiteral("No Err.HelpFile"));
}

}  // namespace korvalo
