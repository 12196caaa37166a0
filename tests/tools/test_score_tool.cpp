#include "fakes/file_bytes.h"
#include "scores/code_page.h"
#include "scores/score_file.h"
#include "scores/score_lock.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QDirIterator>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

using namespace korvalo;

namespace {

struct Result {
    int exitCode = -1;
    bool crashed = false;
    QByteArray out;
    QString err;
};

// Runs the real korvalo-scores; env adds variables, asUser runs it as that uid (and gid) via
// setpriv, which needs root.
Result runTool(const QStringList& arguments, const QStringList& env = {}, int asUser = -1)
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const QString& variable : env)
        environment.insert(variable.section(u'=', 0, 0), variable.section(u'=', 1));
    process.setProcessEnvironment(environment);
    if (asUser >= 0) {
        process.start(QStringLiteral("setpriv"),
                      QStringList{QStringLiteral("--reuid=%1").arg(asUser),
                                  QStringLiteral("--regid=%1").arg(asUser), QStringLiteral("--clear-groups"),
                                  QStringLiteral(KORVALO_SCORES_PATH)}
                          + arguments);
    } else {
        process.start(QStringLiteral(KORVALO_SCORES_PATH), arguments);
    }
    Result result;
    if (!process.waitForFinished(60000)) {
        process.kill();
        process.waitForFinished();
        return result;
    }
    result.crashed = process.exitStatus() == QProcess::CrashExit;
    result.exitCode = process.exitCode();
    result.out = process.readAllStandardOutput();
    result.err = QString::fromUtf8(process.readAllStandardError());
    return result;
}

using test::readBytes;
using test::writeBytes;

QStringList filesIn(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

struct stat statOf(const QString& path)
{
    struct stat st {};
    ::lstat(QFile::encodeName(path).constData(), &st);
    return st;
}

// The lines of a score file, each as the exact bytes of its entry, sorted.
QList<QByteArray> sortedLines(const QByteArray& file)
{
    QList<QByteArray> lines = splitLines(file);
    std::sort(lines.begin(), lines.end());
    return lines;
}

// RFC 4180 rows; each field as written, quotes removed.
QList<QStringList> parseCsv(const QString& text)
{
    QList<QStringList> rows;
    QStringList row;
    QString field;
    bool quoted = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (quoted) {
            if (c == u'"' && i + 1 < text.size() && text[i + 1] == u'"') {
                field += u'"';
                ++i;
            } else if (c == u'"') {
                quoted = false;
            } else {
                field += c;
            }
        } else if (c == u'"') {
            quoted = true;
        } else if (c == u',') {
            row << field;
            field.clear();
        } else if (c == u'\n') {
            rows << (row << field);
            row.clear();
            field.clear();
        } else {
            field += c;
        }
    }
    return rows;
}

// The export's one rule for text cells: a ' put in front of a formula-like start is removed.
QString csvText(const QString& cell)
{
    static const QRegularExpression guarded(QStringLiteral("\\A'[=+\\-@\\t\\r']"));
    return guarded.match(cell).hasMatch() ? cell.mid(1) : cell;
}

// A file like the ones events leave: ties, negative and four-digit scores, a line without a line
// end, an empty line, lines without a score, Windows-1252 letters, a control character.
const QByteArray kEventFile = "045  Anna de Vries Dorpsstraat 1 1234 AB Ede\r\n"
                              "0-5  Bert Brug 2 Oord\r\n"
                              "045  Cees Weg 3 Dorp\r\n"
                              "1234  D\xE9sir\xE9 \x80 Straat 9 Ergens\r\n"
                              "\r\n"
                              "hand line\r\n"
                              "-12  =Night Run Laan 5 Stad\r\n"
                              "050  Evil\x1B[2J Weg 1 Oord\r\n"
                              "007  Eva Kade 7 Haven";

}  // namespace

class TestScoreTool : public QObject {
    Q_OBJECT
private slots:
    // list ranks by score, lowest first, ties sharing a place; lines without a score follow,
    // empty ones are left out, and control characters never reach the terminal.
    void list_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("shown");
        QTest::newRow("event") << kEventFile
                               << QString::fromUtf8("Rank  Score  Player\n"
                                                    "   1    -12  =Night Run Laan 5 Stad\n"
                                                    "   2     -5  Bert Brug 2 Oord\n"
                                                    "   3      7  Eva Kade 7 Haven\n"
                                                    "   4     45  Anna de Vries Dorpsstraat 1 1234 AB Ede\n"
                                                    "   4     45  Cees Weg 3 Dorp\n"
                                                    "   6     50  Evil\\x1b[2J Weg 1 Oord\n"
                                                    "   7   1234  Désiré € Straat 9 Ergens\n"
                                                    "   -      -  hand line\n");
        QTest::newRow("LF line ends: one entry, no score")
            << QByteArray("045  Anna x\n046  Bert y\n")
            << QString("Rank  Score  Player\n   -      -  045  Anna x\\x0a046  Bert y\\x0a\n");
        QTest::newRow("empty") << QByteArray() << QString("Rank  Score  Player\n");
        QTest::newRow("largest scores") << QByteArray("32767  Max\r\n-32768  Min\r\n")
                                        << QString("Rank   Score  Player\n"
                                                   "   1  -32768  Min\n"
                                                   "   2   32767  Max\n");
    }
    void list()
    {
        QFETCH(QByteArray, file);
        QFETCH(QString, shown);
        QTemporaryDir folder;
        writeBytes(folder.filePath("TopScore.txt"), file);
        const Result result = runTool({"--scores", folder.path(), "list"});
        QCOMPARE(result.exitCode, 0);
        QCOMPARE(QString::fromUtf8(result.out), shown);
        QCOMPARE(readBytes(folder.filePath("TopScore.txt")), file);
        QCOMPARE(filesIn(folder.path()), QStringList{"TopScore.txt"});
    }

    // Without --scores the tool takes the list the game beside it takes: in a folder that can be
    // written, the one beside the program, whatever the current folder.
    void withoutScoresTakesTheGamesList()
    {
        QTemporaryDir folder;
        const QString tool = folder.filePath("korvalo-scores");
        QVERIFY(QFile::copy(QStringLiteral(KORVALO_SCORES_PATH), tool));
        writeBytes(folder.filePath("topscore.txt"), "045  Anna\r\n012  Bert\r\n");
        QProcess process;
        process.setWorkingDirectory(QDir::tempPath());
        process.start(tool, {"list"});
        QVERIFY(process.waitForFinished(60000));
        QCOMPARE(process.exitCode(), 0);
        const QString shown = QString::fromUtf8(process.readAllStandardOutput());
        QVERIFY2(shown.indexOf("Bert") >= 0 && shown.indexOf("Bert") < shown.indexOf("Anna"),
                 qPrintable(shown));
    }

    // Both exports give every entry back exactly: the entry column, encoded in Windows-1252, is
    // the line's bytes; rank, score and player agree between the two.
    void exportRoundTrip_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::newRow("event") << kEventFile;
        QTest::newRow("LF line ends") << QByteArray("045  Anna x\n046  Bert y\n");
        QByteArray everyByte;
        for (int b = 0; b < 256; ++b) {
            if (b != '\r')
                everyByte += static_cast<char>(b);
        }
        QTest::newRow("every byte but CR") << QByteArray("099  ") + everyByte + "\r\n'quote\r\n\"q\",\r\n";
    }
    void exportRoundTrip()
    {
        QFETCH(QByteArray, file);
        QTemporaryDir folder;
        const QString list = folder.filePath("Topscore.txt");
        writeBytes(list, file);

        const Result json = runTool({"--scores", list, "export", "--json"});
        QCOMPARE(json.exitCode, 0);
        QJsonParseError error{};
        const QJsonArray rows = QJsonDocument::fromJson(json.out, &error).array();
        QCOMPARE(error.error, QJsonParseError::NoError);

        const QString csvFile = folder.filePath("out.csv");
        const Result csv = runTool({"--scores", list, "export", "--csv", csvFile});
        QCOMPARE(csv.exitCode, 0);
        QCOMPARE(statOf(csvFile).st_mode & 0777, mode_t(0600));
        QList<QStringList> cells = parseCsv(QString::fromUtf8(readBytes(csvFile)));
        QCOMPARE(cells.value(0), (QStringList{"rank", "score", "player", "entry"}));
        cells.removeFirst();
        QCOMPARE(cells.size(), rows.size());

        QList<QByteArray> fromJson;
        QList<QByteArray> fromCsv;
        for (qsizetype i = 0; i < rows.size(); ++i) {
            const QJsonObject row = rows[i].toObject();
            fromJson << encodeWindows1252(row["entry"].toString());
            fromCsv << encodeWindows1252(csvText(cells[i][3]));
            const QString rank = row["rank"].isNull() ? QString() : QString::number(row["rank"].toInt());
            const QString score = row["score"].isNull() ? QString() : QString::number(row["score"].toInt());
            QCOMPARE(cells[i][0], rank);
            QCOMPARE(cells[i][1], score);
            QCOMPARE(csvText(cells[i][2]), row["player"].toString());
        }
        std::sort(fromJson.begin(), fromJson.end());
        std::sort(fromCsv.begin(), fromCsv.end());
        QCOMPARE(fromJson, sortedLines(file));
        QCOMPARE(fromCsv, sortedLines(file));
    }

    // A cell that a spreadsheet would run as a formula gets a ' in front; a player's text never
    // becomes one.
    void exportGuardsFormulas()
    {
        QTemporaryDir folder;
        writeBytes(folder.filePath("Topscore.txt"), "-12  =HYPERLINK(\"x\") a b\r\n");
        const Result csv = runTool({"--scores", folder.path(), "export", "--csv"});
        QCOMPARE(csv.exitCode, 0);
        QCOMPARE(csv.out, QByteArray("rank,score,player,entry\n"
                                     "1,-12,\"'=HYPERLINK(\"\"x\"\") a b\",\"'-12  =HYPERLINK(\"\"x\"\") a b\"\n"));
    }

    // anonymise keeps score, first word and the next word's initial, changes no other byte (line
    // ends included), and keeps the list as it was in a dated copy.
    void anonymise_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QByteArray>("anonymised");
        QTest::addColumn<bool>("warned");
        QTest::newRow("event") << kEventFile
                               << QByteArray("045  Anna d.\r\n"
                                             "0-5  Bert B.\r\n"
                                             "045  Cees W.\r\n"
                                             "1234  D\xE9sir\xE9 \x80.\r\n"
                                             "\r\n"
                                             "hand line\r\n"
                                             "-12  =Night R.\r\n"
                                             "050  Evil\x1B[2J W.\r\n"
                                             "007  Eva K.")
                               << true;
        QTest::newRow("line ends as they were") << QByteArray("045  Anna de Vries\r0-5  Bert Brug 2\r\r\n")
                                                << QByteArray("045  Anna d.\r0-5  Bert B.\r\r\n") << false;
        QTest::newRow("blanks in the player text") << QByteArray("045  Jan  van Dijk\r\n045  Piet\r\n")
                                                   << QByteArray("045  Jan v.\r\n045  Piet\r\n") << false;
        QTest::newRow("an empty name box keeps no street")
            << QByteArray("045   Dorpsstraat 1 Ede\r\n") << QByteArray("045  \r\n") << false;
    }
    void anonymise()
    {
        QFETCH(QByteArray, file);
        QFETCH(QByteArray, anonymised);
        QFETCH(bool, warned);
        QTemporaryDir folder;
        const QString list = folder.filePath("Topscore.txt");
        writeBytes(list, file);
        ::chmod(QFile::encodeName(list).constData(), 0640);

        const Result result = runTool({"--scores", list, "anonymise"});
        QCOMPARE(result.exitCode, 0);
        QCOMPARE(readBytes(list), anonymised);
        QCOMPARE(statOf(list).st_mode & 0777, mode_t(0640));
        QCOMPARE(result.err.contains("left as they are"), warned);
        const QStringList files = filesIn(folder.path());
        QCOMPARE(files.size(), 2);
        const QString copy = files.filter(QRegularExpression("^Topscore-\\d{4}-\\d\\d-\\d\\d-\\d{6}-before-anonymise\\.txt$")).value(0);
        QVERIFY2(!copy.isEmpty(), qPrintable(files.join(' ')));
        QCOMPARE(readBytes(folder.filePath(copy)), file);
        QCOMPARE(statOf(folder.filePath(copy)).st_mode & 0777, mode_t(0640));

        // A second time there is nothing left to do, and nothing is written.
        const Result again = runTool({"--scores", list, "anonymise", "--no-backup"});
        QCOMPARE(again.exitCode, 0);
        QCOMPARE(readBytes(list), anonymised);
        QCOMPARE(filesIn(folder.path()), files);
    }

    // Lines of a file with LF line ends make one entry that is not of the game's form: left
    // as it is, and said so.
    void anonymiseLeavesWhatItCannotRead()
    {
        QTemporaryDir folder;
        const QByteArray file = "045  Anna de Vries\n046  Bert Brug\n";
        writeBytes(folder.filePath("Topscore.txt"), file);
        const Result result = runTool({"--scores", folder.path(), "anonymise", "--no-backup"});
        QCOMPARE(result.exitCode, 0);
        QVERIFY2(result.err.contains("line 1 of"), qPrintable(result.err));
        QCOMPARE(readBytes(folder.filePath("Topscore.txt")), file);
        QCOMPARE(filesIn(folder.path()), QStringList{"Topscore.txt"});
    }

    // merge ranks the lists of several stands into one score file, losing nothing.
    void merge()
    {
        QTemporaryDir folder;
        QDir(folder.path()).mkdir("stand1");
        writeBytes(folder.filePath("stand1/TOPSCORE.TXT"), "045  Anna x\r\n0-5  Bert y\r\nhand\r\n");
        writeBytes(folder.filePath("b.txt"), "1234  C\xE9\x63s z\r\n045  Dirk w\r\n\r\n");
        const QByteArray merged = "0-5  Bert y\r\n045  Anna x\r\n045  Dirk w\r\n1234  C\xE9\x63s z\r\nhand\r\n\r\n";

        const Result toOut = runTool({"merge", folder.filePath("stand1"), folder.filePath("b.txt")});
        QCOMPARE(toOut.exitCode, 0);
        QCOMPARE(toOut.out, merged);

        const QString all = folder.filePath("all.txt");
        const Result toFile = runTool({"merge", "-o", all, folder.filePath("stand1"), folder.filePath("b.txt")});
        QCOMPARE(toFile.exitCode, 0);
        QCOMPARE(readBytes(all), merged);
        QCOMPARE(statOf(all).st_mode & 0777, mode_t(0600));

        const Result overInput = runTool({"merge", "-o", folder.filePath("b.txt"), folder.filePath("b.txt")});
        QCOMPARE(overInput.exitCode, 2);
    }

    // new-event keeps the list in a dated copy with its owner and mode, and empties the list
    // itself, which stays the same file.
    void newEvent()
    {
        QTemporaryDir folder;
        const QString list = folder.filePath("Topscore.txt");
        writeBytes(list, kEventFile);
        ::chmod(QFile::encodeName(list).constData(), 0660);
        const Result result = runTool({"--scores", list, "new-event"});
        QCOMPARE(result.exitCode, 0);
        QCOMPARE(readBytes(list), QByteArray());
        QCOMPARE(statOf(list).st_mode & 0777, mode_t(0660));
        const QStringList copies = filesIn(folder.path()).filter(QRegularExpression("^Topscore-[-0-9]+\\.txt$"));
        QCOMPARE(copies.size(), 1);
        QCOMPARE(readBytes(folder.filePath(copies[0])), kEventFile);
        QCOMPARE(statOf(folder.filePath(copies[0])).st_mode & 0777, mode_t(0660));
    }

    // Exit codes and messages of command lines that cannot be done.
    void commandLine_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("said");
        QTest::newRow("help") << QStringList{"--help"} << 0 << QString();
        QTest::newRow("no command") << QStringList{} << 2 << "no command given";
        QTest::newRow("unknown command") << QStringList{"sort"} << 2 << "unknown command sort";
        QTest::newRow("export without format") << QStringList{"export"} << 2 << "--csv and --json";
        QTest::newRow("both formats") << QStringList{"export", "--csv", "--json"} << 2 << "--csv and --json";
        QTest::newRow("option of another command") << QStringList{"list", "--no-backup"} << 2 << "does not take";
        QTest::newRow("unknown option") << QStringList{"list", "--force"} << 2 << "force";
        QTest::newRow("no list there") << QStringList{"list"} << 1 << "there is no top-score list";
        QTest::newRow("merge without files") << QStringList{"merge"} << 2 << "at least one FILE";
    }
    void commandLine()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, exitCode);
        QFETCH(QString, said);
        QTemporaryDir folder;
        const QStringList list{"--scores", folder.filePath("Topscore.txt")};
        const Result result = runTool(arguments.value(0) == "merge" ? arguments : list + arguments);
        QCOMPARE(result.exitCode, exitCode);
        QVERIFY2(result.err.contains(said), qPrintable(result.err));
        if (arguments == QStringList{"--help"}) {
            for (const char* section : {"NAME", "SYNOPSIS", "COMMANDS", "OPTIONS", "EXIT STATUS"})
                QVERIFY(result.out.contains(QByteArray("\n") + section + "\n") || result.out.startsWith(section));
        }
        QCOMPARE(filesIn(folder.path()), QStringList());
    }

    // While a game holds the list every command refuses, names the holder and changes nothing.
    void refusesWhileHeld()
    {
        QTemporaryDir folder;
        const QString list = folder.filePath("Topscore.txt");
        writeBytes(list, kEventFile);
        ScoreLock game(list);
        QCOMPARE(game.acquire(), ScoreLock::State::Locked);
        for (const QStringList& command : {QStringList{"list"}, QStringList{"anonymise"},
                                           QStringList{"new-event"}, QStringList{"export", "--csv"}}) {
            const Result result = runTool(QStringList{"--scores", list} + command);
            QCOMPARE(result.exitCode, 3);
            QVERIFY2(result.err.contains(QStringLiteral("is in use by test_score_tool (process %1) since ")
                                             .arg(QCoreApplication::applicationPid())),
                     qPrintable(result.err));
        }
        QCOMPARE(readBytes(list), kEventFile);
        QCOMPARE(filesIn(folder.path()), (QStringList{"Topscore.txt", "Topscore.txt.lock"}));
    }

    // A lock left by a program that died is taken over.
    void staleLockTakenOver()
    {
        QTemporaryDir folder;
        const QString list = folder.filePath("Topscore.txt");
        writeBytes(list, "045  Anna de Vries\r\n");
        QProcess gone;
        gone.start("true");
        QVERIFY(gone.waitForStarted());
        const qint64 pid = gone.processId();
        QVERIFY(gone.waitForFinished());
        writeBytes(list + ".lock", QStringLiteral("%1\nkorvalo\n%2\n")
                                       .arg(pid)
                                       .arg(QSysInfo::machineHostName())
                                       .toUtf8());
        const Result result = runTool({"--scores", list, "anonymise", "--no-backup"});
        QCOMPARE(result.exitCode, 0);
        QCOMPARE(readBytes(list), QByteArray("045  Anna d.\r\n"));
        QCOMPARE(filesIn(folder.path()), QStringList{"Topscore.txt"});
    }

    // A kill between the flush of the new file and its rename leaves the old list whole; the
    // next start removes the temporary file.
    void killBeforeRename()
    {
        QTemporaryDir folder;
        const QString list = folder.filePath("Topscore.txt");
        writeBytes(list, kEventFile);
        const Result killed = runTool({"--scores", list, "anonymise", "--no-backup"},
                                      {"LD_PRELOAD=" FAULT_INJECT_PATH, "KORVALO_FAULT=kill-at-rename"});
        QVERIFY(killed.crashed);
        QCOMPARE(readBytes(list), kEventFile);
        const QStringList left = filesIn(folder.path());
        QCOMPARE(left.filter(QRegularExpression("^Topscore\\.txt\\.tmp-[A-Za-z0-9]{6}$")).size(), 1);

        const Result next = runTool({"--scores", list, "list"});
        QCOMPARE(next.exitCode, 0);
        QVERIFY2(next.err.contains("left by a save that was cut off"), qPrintable(next.err));
        QCOMPARE(filesIn(folder.path()), QStringList{"Topscore.txt"});
        QCOMPARE(readBytes(list), kEventFile);
    }

    // A kill in the middle of an in-place write (here forced by a hard link) is undone at the
    // next start from the backup; the half-written file is kept aside, and both names still
    // share one file.
    void killInPlace()
    {
        QTemporaryDir folder;
        const QString list = folder.filePath("Topscore.txt");
        const QString other = folder.filePath("other-name.txt");
        writeBytes(list, kEventFile);
        QVERIFY(::link(QFile::encodeName(list).constData(), QFile::encodeName(other).constData()) == 0);
        const Result killed = runTool({"--scores", list, "anonymise", "--no-backup"},
                                      {"LD_PRELOAD=" FAULT_INJECT_PATH, "KORVALO_FAULT=kill-at-ftruncate"});
        QVERIFY(killed.crashed);
        QVERIFY(readBytes(list) != kEventFile);

        const Result next = runTool({"--scores", list, "list"});
        QCOMPARE(next.exitCode, 0);
        QVERIFY2(next.err.contains("cut off half-way"), qPrintable(next.err));
        QCOMPARE(readBytes(list), kEventFile);
        QCOMPARE(statOf(list).st_ino, statOf(other).st_ino);
        QCOMPARE(filesIn(folder.path()).filter("interrupted").size(), 1);
        QCOMPARE(filesIn(folder.path()).filter("save-backup").size(), 0);
    }

    // A full disk is named as such, and the list stays as it was.
    void fullDisk()
    {
        QTemporaryDir folder;
        const QString list = folder.filePath("Topscore.txt");
        writeBytes(list, kEventFile);
        for (const QStringList& command : {QStringList{"anonymise"}, QStringList{"anonymise", "--no-backup"}}) {
            const Result result = runTool(QStringList{"--scores", list} + command,
                                          {"LD_PRELOAD=" FAULT_INJECT_PATH, "KORVALO_FAULT=enospc-at-pwrite"});
            QCOMPARE(result.exitCode, 1);
            QVERIFY2(result.err.contains("No space left on device"), qPrintable(result.err));
            QCOMPARE(readBytes(list), kEventFile);
            QCOMPARE(filesIn(folder.path()), QStringList{"Topscore.txt"});
        }
    }

    // A rewrite keeps the owner, group, mode and extended attributes of the file and a link
    // to it; saved atomically, since root can give a new file all of these.
    void keepsOwnerModeAndLink()
    {
        if (::geteuid() != 0)
            QSKIP("giving a file to another user needs root");
        QTemporaryDir folder;
        QDir(folder.path()).mkdir("real");
        const QString target = folder.filePath("real/list.txt");
        const QString link = folder.filePath("Topscore.txt");
        writeBytes(target, kEventFile);
        QVERIFY(::chown(QFile::encodeName(target).constData(), 65534, 65534) == 0);
        QVERIFY(::chmod(QFile::encodeName(target).constData(), 0444) == 0);
        const bool xattrs = ::setxattr(QFile::encodeName(target).constData(), "user.korvalo", "x", 1, 0) == 0;
        QVERIFY(QFile::link("real/list.txt", link));
        const ino_t before = statOf(target).st_ino;

        const Result result = runTool({"--scores", link, "anonymise", "--no-backup"});
        QCOMPARE(result.exitCode, 0);
        QVERIFY2(!result.out.contains("in place"), result.out.constData());
        QVERIFY(QFileInfo(link).isSymLink());
        QCOMPARE(readBytes(link).left(14), QByteArray("045  Anna d.\r\n"));
        const struct stat after = statOf(target);
        QVERIFY(after.st_ino != before);  // atomic: a new file in its place
        QCOMPARE(after.st_uid, uid_t(65534));
        QCOMPARE(after.st_gid, gid_t(65534));
        QCOMPARE(after.st_mode & 07777, mode_t(0444));
        if (xattrs) {
            char value[4] = {};
            QCOMPARE(::getxattr(QFile::encodeName(target).constData(), "user.korvalo", value, sizeof value), ssize_t(1));
        }
        QCOMPARE(filesIn(folder.filePath("real")), QStringList{"list.txt"});
    }

    // Where the owner cannot be kept (the file is root's, the user may only write it) or the
    // folder takes no new files, the file is written in place, says so, and is still the file it
    // was; a read-only file is not replaced.
    void fallbackInPlace_data()
    {
        QTest::addColumn<QString>("case_");
        QTest::newRow("owner cannot be kept") << "owner";
        QTest::newRow("folder takes no new files") << "folder";
        QTest::newRow("read-only file") << "read-only";
    }
    void fallbackInPlace()
    {
        QFETCH(QString, case_);
        if (::geteuid() != 0 || QStandardPaths::findExecutable("setpriv").isEmpty())
            QSKIP("needs root and setpriv to act as another user");
        const int nobody = 65534;
        QTemporaryDir base;
        ::chmod(QFile::encodeName(base.path()).constData(), 0755);
        const QString folder = base.filePath("stand");
        const QString data = base.filePath("data");
        QDir().mkdir(folder);
        QDir().mkdir(data);
        const QString list = folder + "/Topscore.txt";
        writeBytes(list, kEventFile);
        ::chown(QFile::encodeName(data).constData(), nobody, nobody);
        if (case_ == "owner") {
            ::chmod(QFile::encodeName(folder).constData(), 0777);
            ::chmod(QFile::encodeName(list).constData(), 0666);
        } else {
            ::chmod(QFile::encodeName(folder).constData(), 0755);
            ::chown(QFile::encodeName(list).constData(), nobody, nobody);
            ::chmod(QFile::encodeName(list).constData(), case_ == "read-only" ? 0444 : 0644);
        }
        const struct stat before = statOf(list);

        const Result result = runTool({"--scores", list, "anonymise", "--no-backup"},
                                      {"XDG_DATA_HOME=" + data, "HOME=" + data}, nobody);
        const struct stat after = statOf(list);
        QCOMPARE(after.st_ino, before.st_ino);
        QCOMPARE(after.st_uid, before.st_uid);
        QCOMPARE(after.st_mode, before.st_mode);
        if (case_ == "read-only") {
            QCOMPARE(result.exitCode, 1);
            QVERIFY2(result.err.contains("Permission denied"), qPrintable(result.err));
            QCOMPARE(readBytes(list), kEventFile);
            return;
        }
        QCOMPARE(result.exitCode, 0);
        QVERIFY2(result.out.contains("in place, not atomically"), result.out.constData());
        QCOMPARE(readBytes(list).left(14), QByteArray("045  Anna d.\r\n"));
        QCOMPARE(filesIn(folder), QStringList{"Topscore.txt"});
        // The backup of the in-place write is gone once the write is done.
        QDirIterator backups(data, QDir::Files, QDirIterator::Subdirectories);
        QVERIFY(!backups.hasNext());
    }
};

QTEST_MAIN(TestScoreTool)
#include "test_score_tool.moc"
