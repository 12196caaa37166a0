#pragma once

#include <QString>

#include <cstdint>
#include <exception>

namespace korvalo {

// What every failing operation yields. Numbers of our own failures have the highest bit set
// (see docs/errors.md); a failure passed on from elsewhere keeps the number it came with.
struct ErrorRecord {
    int32_t number = 0;
    QString description;
    QString helpFile;  // empty when the failure names no help file
};

// The one exception type of the program: thrown where an operation fails, caught only where a
// handler deals with the failure.
class Failure : public std::exception {
public:
    explicit Failure(ErrorRecord record);
    Failure(int32_t number, const QString& description, const QString& helpFile = {});

    const ErrorRecord& record() const noexcept { return m_record; }
    const char* what() const noexcept override { return m_what.constData(); }

private:
    ErrorRecord m_record;
    QByteArray m_what;
};

// Writes to standard error what a failure's one-line description leaves out (a path, a command
// text, the system's own words), so that the status box keeps to one line: "Error <hex>
// <description>: <detail>".
void writeFailureDetail(int32_t number, const QString& description, const QString& detail);

// The system's words for an errno value, "No such file or directory".
QString errnoText(int error);

}  // namespace korvalo
