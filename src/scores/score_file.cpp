#include "scores/score_file.h"

#include "common/error_record.h"
#include "common/folder_file.h"
#include "common/errors.h"
#include "scores/code_page.h"
#include "scores/score_list.h"
#include "scores/score_writer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QDebug>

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

QList<QByteArray> splitLines(QByteArrayView bytes)
{
    QList<QByteArray> lines;
    qsizetype start = 0;
    while (start < bytes.size()) {
        const qsizetype end = bytes.indexOf('\r', start);
        if (end < 0) {
            lines.append(bytes.sliced(start).toByteArray());
            break;
        }
        lines.append(bytes.sliced(start, end - start).toByteArray());
        start = end + 1;
        if (start < bytes.size() && bytes[start] == '\n')
            ++start;
    }
    return lines;
}

QList<FileLine> splitLinesWithEnds(QByteArrayView bytes)
{
    QList<FileLine> lines;
    qsizetype start = 0;
    while (start < bytes.size()) {
        const qsizetype end = bytes.indexOf('\r', start);
        if (end < 0) {
            lines.append({bytes.sliced(start).toByteArray(), {}});
            break;
        }
        const bool crlf = end + 1 < bytes.size() && bytes[end + 1] == '\n';
        lines.append({bytes.sliced(start, end - start).toByteArray(),
                      crlf ? QByteArray("\r\n") : QByteArray("\r")});
        start = end + (crlf ? 2 : 1);
    }
    return lines;
}

QStringList scoreEntries(QByteArrayView bytes)
{
    QStringList entries;
    qsizetype start = 0;
    while (start < bytes.size()) {
        const qsizetype end = bytes.indexOf('\r', start);
        if (end < 0) {
            entries.append(decodeWindows1252(bytes.sliced(start)));
            break;
        }
        entries.append(decodeWindows1252(bytes.sliced(start, end - start)));
        start = end + 1;
        if (start < bytes.size() && bytes[start] == '\n')
            ++start;
    }
    return entries;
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

QString findScoreFile(const QString& folder)
{
    const QDir dir(folder);
    if (!dir.isReadable()) {
        throw Failure(errors::kScoreFolderUnreadable,
                      QStringLiteral("The program folder %1 cannot be searched for the top-score file")
                          .arg(QDir::toNativeSeparators(folder)));
    }
    return findFileIgnoringCase(folder, kReadName);
}

QString scoreFileIn(const QString& folder)
{
    const QString found = findScoreFile(folder);
    return found.isEmpty() ? QDir(folder).filePath(kWriteName) : found;
}

std::optional<QByteArray> readScoreBytes(const QString& path)
{
    const QFileInfo info(path);
    if (!info.exists() && !info.isSymLink())
        return std::nullopt;
    if (!info.isFile())
        failRead(path, info.isSymLink() ? QStringLiteral("it is a link to nothing")
                                        : QStringLiteral("it is not a file"));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        failRead(path, file.errorString());
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        failRead(path, file.errorString());
    return bytes;
}

QStringList readScoreFile(const QString& path)
{
    const std::optional<QByteArray> bytes = readScoreBytes(path);
    return bytes ? scoreEntries(*bytes) : QStringList();
}

void LoadScores(ScoreList& list, const QString& programFolder)
{
    const QString path = findScoreFile(programFolder);
    if (path.isEmpty())
        return;  // first start: the first finished run creates the file
    const std::optional<QByteArray> bytes = readScoreBytes(path);
    if (!bytes)
        return;

    // Each line goes to the top, so the list holds the file reversed; adding them reversed in one
    // go gives the same list without an update per line.
    const QList<QByteArray> lines = splitLines(*bytes);
    QStringList entries;
    entries.reserve(lines.size());
    for (auto line = lines.crbegin(); line != lines.crend(); ++line)
        entries.append(decodeWindows1252(*line));
    list.prepend(entries);
}

void SaveScores(const ScoreList& list, const QString& programFolder)
{
    QString path;
    try {
        path = scoreFileIn(programFolder);
    } catch (const Failure& failure) {
        failSave(QDir(programFolder).filePath(kWriteName), failure.record().description);
    }
    const SaveOutcome outcome = writeKeepingFile(path, scoreFileBytes(list.entries()));
    if (outcome.way == SaveWay::InPlace) {
        qInfo().noquote() << QStringLiteral("Top scores written into %1 in place, not atomically: %2")
                                 .arg(QDir::toNativeSeparators(outcome.target), outcome.why);
    }
}

QString unsavedScoresText(const QString& cause, const QStringList& unsaved, bool closing)
{
    const QString entries = unsaved.join(u'\n');
    if (closing) {
        return QStringLiteral("The top scores could not be saved.\n\n%1\n\nThe game is closing, so "
                              "these scores are lost; write them down now:\n%2")
            .arg(cause, entries);
    }
    return QStringLiteral("The top scores could not be saved.\n\n%1\n\nNot in the file yet:\n%2\n\n"
                          "They stay in the list on the screen and are saved with the next "
                          "finished run, or when the game is closed. Until then they are not safe: "
                          "write them down, and free disk space or fix the file's access rights.")
        .arg(cause, entries);
}

}  // namespace korvalo
