#include "scores/score_file.h"

#include "common/error_record.h"
#include "common/folder_file.h"
#include "common/errors.h"
#include "scores/code_page.h"
#include "scores/score_file_check.h"
#include "scores/score_list.h"
#include "scores/score_writer.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <array>
#include <cstring>

namespace korvalo {

namespace {

// Its words for the player and the operator, in Dutch; i18n/ holds their English.
struct Words {
    Q_DECLARE_TR_FUNCTIONS(ScoreFile)
};

const QString kReadName = QStringLiteral("topscore.txt");
const QString kWriteName = QStringLiteral("Topscore.txt");

[[noreturn]] void failSave(const QString& path, const QString& why)
{
    throw Failure(errors::kScoreFileUnsaved,
                  Words::tr("Het topscorebestand %1 kon niet worden geschreven: %2")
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
    for (const ByteSpan& line : lineSpans(bytes))
        entries.append(decodeWindows1252(bytes.sliced(line.start, line.length)));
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

bool putScoreFile(const ScoreList& list, const std::function<bool(QByteArrayView)>& put)
{
    // Through a small buffer: a finish saves the whole list, and copying megabytes into fresh
    // memory first would cost it more than the writing. Entries read from the file go out as the
    // bytes they were read as.
    constexpr qsizetype kChunk = 64 * 1024;
    std::array<char, kChunk> chunk;
    qsizetype used = 0;
    QByteArray encoded;
    for (int row = 0; row < list.count(); ++row) {
        const QByteArrayView entry = list.inCodePage(row, encoded);
        if (used + entry.size() + 2 > kChunk) {
            if (used > 0 && !put(QByteArrayView(chunk.data(), used)))
                return false;
            used = 0;
            if (entry.size() + 2 > kChunk) {  // a line longer than the buffer goes as it is
                if (!put(entry) || !put("\r\n"))
                    return false;
                continue;
            }
        }
        std::memcpy(chunk.data() + used, entry.data(), size_t(entry.size()));
        used += entry.size();
        chunk[used++] = '\r';
        chunk[used++] = '\n';
    }
    return used == 0 || put(QByteArrayView(chunk.data(), used));
}

QByteArray scoreFileBytes(const ScoreList& list)
{
    QByteArray bytes;
    bytes.reserve(list.codePageSize() + 2 * qsizetype(list.count()));
    putScoreFile(list, [&bytes](QByteArrayView piece) {
        bytes.append(piece);
        return true;
    });
    return bytes;
}

QString findScoreFile(const QString& folder)
{
    const QDir dir(folder);
    if (!dir.isReadable()) {
        throw Failure(errors::kScoreFolderUnreadable,
                      Words::tr("In de map %1 kan niet naar het topscorebestand worden gezocht")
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
    return readCheckedScoreFile(path);
}

QStringList readScoreFile(const QString& path)
{
    const std::optional<QByteArray> bytes = readScoreBytes(path);
    return bytes ? scoreEntries(*bytes) : QStringList();
}

void LoadScores(ScoreList& list, const ScoreLocation& location)
{
    QString path = location.path;
    if (location.kind != ScoreLocation::Kind::NamedFile) {
        if (!QFileInfo::exists(location.path))
            return;  // a data folder that no run has needed yet
        path = findScoreFile(location.path);
        if (path.isEmpty())
            return;  // first start: the first finished run creates the file
    }
    const std::optional<QByteArray> bytes = readScoreBytes(path);
    if (!bytes)
        return;  // first start: the first finished run creates the file

    // Each line goes to the top, so the list holds the file reversed; adding them reversed in one
    // go gives the same list without an update per line. The list keeps the bytes themselves.
    QList<ByteSpan> lines = lineSpans(*bytes);
    std::reverse(lines.begin(), lines.end());
    list.prepend(*bytes, lines);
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
            failSave(newFile, Words::tr("de map ervan kan niet worden gemaakt"));
        try {
            path = findScoreFile(location.path);
        } catch (const Failure& failure) {
            failSave(newFile, failure.record().description);
        }
        if (path.isEmpty())
            path = newFile;
    }

    // The file stays the file it was (owner, mode, links); atomic where its folder allows.
    const SaveOutcome outcome =
        writeKeepingFile(path, [&list](const auto& put) { return putScoreFile(list, put); });
    if (outcome.way == SaveWay::InPlace) {
        qInfo().noquote() << QStringLiteral("Top scores written into %1 in place, not atomically: %2")
                                 .arg(QDir::toNativeSeparators(outcome.target), outcome.why);
    }
}

void SaveScores(const ScoreList& list, const QString& folder)
{
    SaveScores(list, ScoreLocation::inFolder(folder));
}

}  // namespace korvalo
