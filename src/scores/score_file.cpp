#include "scores/score_file.h"

#include "common/error_record.h"
#include "common/folder_file.h"
#include "common/errors.h"
#include "scores/code_page.h"
#include "scores/score_list.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>

namespace korvalo {

namespace {

const QString kReadName = QStringLiteral("topscore.txt");
const QString kWriteName = QStringLiteral("Topscore.txt");

[[noreturn]] void failRead(const QString& path, const QString& why)
{
    throw Failure(errors::kScoreFileUnreadable,
                  QStringLiteral("The top-score file %1 cannot be read: %2")
                      .arg(QDir::toNativeSeparators(path), why));
}

[[noreturn]] void failSave(const QString& path, const QString& why)
{
    throw Failure(errors::kScoreFileUnsaved,
                  QStringLiteral("The top-score file %1 could not be written: %2")
                      .arg(QDir::toNativeSeparators(path), why));
}

}  // namespace

QList<ByteSpan> lineSpans(QByteArrayView bytes)
{
    QList<ByteSpan> lines;
    lines.reserve(std::count(bytes.begin(), bytes.end(), '\r') + 1);
    qsizetype start = 0;
    while (start < bytes.size()) {
        const qsizetype end = bytes.indexOf('\r', start);
        if (end < 0) {
            lines.append(ByteSpan{start, bytes.size() - start});
            break;
        }
        lines.append(ByteSpan{start, end - start});
        start = end + 1;
        if (start < bytes.size() && bytes[start] == '\n')
            ++start;
    }
    return lines;
}

QList<QByteArray> splitLines(QByteArrayView bytes)
{
    QList<QByteArray> lines;
    for (const ByteSpan& line : lineSpans(bytes))
        lines.append(bytes.sliced(line.start, line.length).toByteArray());
    return lines;
}

QByteArray scoreFileBytes(const QStringList& entries)
{
    qsizetype size = 0;
    for (const QString& entry : entries)
        size += entry.size() + 2;
    QByteArray bytes;
    bytes.reserve(size);
    for (const QString& entry : entries) {
        bytes += encodeWindows1252(entry);
        bytes += "\r\n";
    }
    return bytes;
}

bool writeScoreFile(QIODevice& device, const ScoreList& list)
{
    // Through a small buffer, not a copy of the whole file: a finish saves the whole list, and a
    // fresh buffer of megabytes costs more in page faults than the copying itself. Entries read
    // from the file go out as the bytes they were read as.
    constexpr qsizetype kChunk = 64 * 1024;
    QByteArray chunk;
    chunk.reserve(kChunk);
    QByteArray encoded;
    auto flush = [&] {
        const bool written = device.write(chunk) == chunk.size();
        chunk.resize(0);
        return written;
    };
    for (int row = 0; row < list.count(); ++row) {
        const QByteArrayView entry = list.inCodePage(row, encoded);
        if (chunk.size() + entry.size() + 2 > kChunk && !chunk.isEmpty() && !flush())
            return false;
        chunk.append(entry.data(), entry.size());
        chunk.append("\r\n", 2);
    }
    return chunk.isEmpty() || flush();
}

QByteArray scoreFileBytes(const ScoreList& list)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    writeScoreFile(buffer, list);
    return buffer.data();
}

QString findScoreFile(const QString& folder)
{
    const QDir dir(folder);
    if (!dir.isReadable()) {
        throw Failure(errors::kScoreFolderUnreadable,
                      QStringLiteral("The folder %1 cannot be searched for the top-score file")
                          .arg(QDir::toNativeSeparators(folder)));
    }
    return findFileIgnoringCase(folder, kReadName);
}

void LoadScores(ScoreList& list, const ScoreLocation& location)
{
    QString path;
    if (location.kind == ScoreLocation::Kind::NamedFile) {
        path = location.path;
        const QFileInfo info(path);
        if (!info.exists() && !info.isSymLink())
            return;  // first start: the first finished run creates the file
    } else {
        if (!QFileInfo::exists(location.path))
            return;  // a data folder that no run has needed yet
        path = findScoreFile(location.path);
        if (path.isEmpty())
            return;  // first start: the first finished run creates the file
    }
    if (!QFileInfo(path).isFile())
        failRead(path, QStringLiteral("it is not a file"));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        failRead(path, file.errorString());
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        failRead(path, file.errorString());
    file.close();

    // Each line goes to the top, so the list holds the file reversed; adding them reversed in one
    // go gives the same list without an update per line. The list keeps the bytes themselves.
    QList<ByteSpan> lines = lineSpans(bytes);
    std::reverse(lines.begin(), lines.end());
    list.prepend(bytes, lines);
}

void LoadScores(ScoreList& list, const QString& folder)
{
    LoadScores(list, ScoreLocation::inFolder(folder));
}

void SaveScores(const ScoreList& list, const ScoreLocation& location)
{
    QString path = location.path;
    if (location.kind != ScoreLocation::Kind::NamedFile) {
        const QString newFile = QDir(location.path).filePath(kWriteName);
        // The user's data folder is made by the first save that needs it.
        if (!QDir().mkpath(location.path))
            failSave(newFile, QStringLiteral("its folder cannot be created"));
        try {
            path = findScoreFile(location.path);
        } catch (const Failure& failure) {
            failSave(newFile, failure.record().description);
        }
        if (path.isEmpty())
            path = newFile;
    }

    // Temporary file, flushed to disk, then renamed over the old one: a save that fails at any
    // point leaves the previous file complete.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        failSave(path, file.errorString());
    if (!writeScoreFile(file, list))
        failSave(path, file.errorString());
    if (!file.commit())
        failSave(path, file.errorString());
}

void SaveScores(const ScoreList& list, const QString& folder)
{
    SaveScores(list, ScoreLocation::inFolder(folder));
}

}  // namespace korvalo
