#include "scores/score_file.h"

#include "common/error_record.h"
#include "common/folder_file.h"
#include "common/errors.h"
#include "scores/code_page.h"
#include "scores/score_list.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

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
    // go gives the same list without an update per line.
    const QList<QByteArray> lines = splitLines(bytes);
    QStringList entries;
    entries.reserve(lines.size());
    for (auto line = lines.crbegin(); line != lines.crend(); ++line)
        entries.append(decodeWindows1252(*line));
    list.prepend(entries);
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

    const QByteArray bytes = scoreFileBytes(list.entries());

    // Temporary file, flushed to disk, then renamed over the old one: a save that fails at any
    // point leaves the previous file complete.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        failSave(path, file.errorString());
    if (file.write(bytes) != bytes.size())
        failSave(path, file.errorString());
    if (!file.commit())
        failSave(path, file.errorString());
}

void SaveScores(const ScoreList& list, const QString& folder)
{
    SaveScores(list, ScoreLocation::inFolder(folder));
}

}  // namespace korvalo
