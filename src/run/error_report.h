#pragma once

#include "common/error_record.h"
#include "link/brick_link.h"
#include "run/brick_context.h"

#include <QString>

#include <optional>

namespace korvalo {

// "Error " + upper-case hexadecimal of the 32-bit pattern (no leading zeros) + " " + description.
QString errorLine(const ErrorRecord& error);

// Writes the error line into the status box, then runs CheckErrorHelp.
void ReportError(const BrickContext& context, const ErrorRecord& error);

// Shows "No Err.HelpFile" when the failure names no help file.
void CheckErrorHelp(const BrickContext& context, const ErrorRecord& error);

// Every write to the status box replaces its whole text: the line written, and under it the
// brick link's notice when it has one.
void writeResult(const BrickContext& context, const QString& text);

// Shows the link's news in the status box: a new notice under the current line, or, for a link
// that went down or came back by itself, a new line saying so.
void showLinkNotice(const BrickContext& context, const std::optional<BrickLink::LinkChange>& change);

}  // namespace korvalo
