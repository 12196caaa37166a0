#include "run/error_report.h"

#include <QPlainTextEdit>

namespace korvalo {

QString errorLine(const ErrorRecord& error)
{
    const QString hex = QString::number(static_cast<uint32_t>(error.number), 16).toUpper();
    return QStringLiteral("Error ") + hex + u' ' + error.description;
}

void writeResult(const BrickContext& context, const QString& text)
{
    context.txtResult->setPlainText(text);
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
