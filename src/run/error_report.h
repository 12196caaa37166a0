#pragma once

#include "run/brick_context.h"
#include "common/error_record.h"

#include <QString>

namespace korvalo {

// "Error " + upper-case hexadecimal of the 32-bit pattern (no leading zeros) + " " + description.
QString errorLine(const ErrorRecord& error);

// Writes the error line into txtResult, then runs CheckErrorHelp.
void ReportError(const BrickContext& context, const ErrorRecord& error);

// Shows "No Err.HelpFile" when the failure names no help file.
void CheckErrorHelp(const BrickContext& context, const ErrorRecord& error);

// Every write to the status box replaces its whole text.
void writeResult(const BrickContext& context, const QString& text);

}  // namespace korvalo
