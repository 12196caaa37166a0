/*
 * Builds failures with their what() text ready made, and formats the extra detail written to
 * standard error.
 */
#include "common/error_record.h"

#include <QDebug>

#include <system_error>
#include <utility>

namespace korvalo {

// The text is made from m_record, since the parameter has been moved from; m_record must therefore
// stay declared before m_what.
Failure::Failure(ErrorRecord record)
    : m_record(std::move(record)),
      m_what(QStringLiteral("%1 %2").arg(m_record.number).arg(m_record.description).toUtf8())
{
}

Failure::Failure(int32_t number, const QString& description, const QString& helpFile)
    : Failure(ErrorRecord{number, description, helpFile})
{
}

void writeFailureDetail(int32_t number, const QString& description, const QString& detail)
{
    // The unsigned cast prints a negative number as its plain bits, such as 80040301.
    qWarning().noquote() << QStringLiteral("Error %1 %2: %3")
                                .arg(QString::number(static_cast<uint32_t>(number), 16).toUpper(),
                                     description, detail);
}

QString errnoText(int error)
{
    return QString::fromStdString(std::generic_category().message(error));
}

}  // namespace korvalo
