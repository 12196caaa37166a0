/*
 * Decides where the score list lives and turns that into a file path and a sentence for the user.
 * scoreLocation passes the running program's folders to chooseScoreLocation; scoreFilePath makes a
 * path of the result, and describeScoreLocation words it. The choice looks at the disk, so it can
 * change when the program folder's permissions do. gameDataFolder and listKey give folders and
 * names for other files kept per list.
 */
#include "scores/score_location.h"

#include "common/folder_file.h"
#include "scores/score_writer.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace korvalo {

namespace {

bool sameFolder(const QString& a, const QString& b)
{
    if (a.isEmpty() || b.isEmpty())
        return false;
    const QString canonicalA = QFileInfo(a).canonicalFilePath();
    const QString canonicalB = QFileInfo(b).canonicalFilePath();
    // canonicalFilePath() follows links and is empty for a path that does not exist; without the
    // first test two missing folders would count as the same.
    return !canonicalA.isEmpty() && canonicalA == canonicalB;
}

}  // namespace

ScoreLocation chooseScoreLocation(const QString& namedFile, const QString& programFolder,
                                  const QString& dataFolder, const QString& installedProgramFolder)
{
    if (!namedFile.isEmpty())
        return ScoreLocation::namedFile(QFileInfo(namedFile).absoluteFilePath());
    const QFileInfo program(programFolder);
    if (program.isDir() && program.isWritable() && !sameFolder(programFolder, installedProgramFolder))
        return ScoreLocation::inFolder(programFolder);
    return ScoreLocation::inFolder(dataFolder, ScoreLocation::Kind::DataFolder);
}

QString gameDataFolder()
{
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    // An empty base would make QDir mean the current folder, so it is passed on as empty.
    return base.isEmpty() ? QString() : QDir(base).filePath(QStringLiteral("Korvalo"));
}

QString gameDataFolder(const QString& sub)
{
    const QString base = gameDataFolder();
    return base.isEmpty() ? QString() : QDir(base).filePath(sub);
}

QString listKey(const QString& path)
{
    const QString resolved = resolvedScoreFile(path);
    // The path is hashed, not the contents: the key stays the same as scores change, and lists of
    // one name in different folders get different keys.
    const QByteArray hash = QCryptographicHash::hash(QFile::encodeName(resolved), QCryptographicHash::Sha256);
    QString base = QFileInfo(resolved).completeBaseName();
    // A name such as ".scores" has nothing before its last dot, so the whole name is used.
    if (base.isEmpty())
        base = QFileInfo(resolved).fileName();
    return base + u'-' + QString::fromLatin1(hash.toHex().left(16));
}

ScoreLocation scoreLocation(const QString& namedFile)
{
    return chooseScoreLocation(namedFile, QCoreApplication::applicationDirPath(), gameDataFolder(),
                               QStringLiteral(KORVALO_INSTALLED_PROGRAM_FOLDER));
}

QString scoreFilePath(const ScoreLocation& location)
{
    if (location.kind == ScoreLocation::Kind::NamedFile)
        return location.path;
    // A list stored as "TOPSCORE.TXT" stays in use under that spelling; on a case-sensitive file
    // system "Topscore.txt" would be a second list beside it.
    const QString found = findFileIgnoringCase(location.path, QStringLiteral("topscore.txt"));
    return found.isEmpty() ? QDir(location.path).filePath(QStringLiteral("Topscore.txt")) : found;
}

QString describeScoreLocation(const ScoreLocation& location)
{
    const QString file = QDir::toNativeSeparators(scoreFilePath(location));
    switch (location.kind) {
    case ScoreLocation::Kind::ProgramFolder:
        return QStringLiteral("The top scores are kept in %1, beside the program.").arg(file);
    case ScoreLocation::Kind::DataFolder:
        return QStringLiteral("The top scores are kept in %1, in your data folder (the program's "
                              "own folder is not for lists).")
            .arg(file);
    case ScoreLocation::Kind::NamedFile:
        return QStringLiteral("The top scores are kept in %1, as the command line says.").arg(file);
    }
    // Reached only by a value outside the enumerators; a new Kind needs its own case above.
    return {};
}

}  // namespace korvalo
