#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTest>

namespace korvalo::test {

// A file's bytes, or "<unreadable>" where there is none to read.
inline QByteArray readBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// Writes a file of exactly these bytes; the test fails where it cannot.
inline void writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
}

}  // namespace korvalo::test
