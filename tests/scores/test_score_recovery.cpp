#include "fakes/file_bytes.h"
#include "scores/score_recovery.h"
#include "scores/score_writer.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

using namespace korvalo;

namespace {

using test::readBytes;
using test::writeBytes;

QStringList filesIn(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

// The name an in-place save gives the backup it makes before writing these bytes.
QString backupName(const QByteArray& newBytes)
{
    return "Topscore.txt.save-backup-"
           + QCryptographicHash::hash(newBytes, QCryptographicHash::Sha256).toHex().left(16);
}

}  // namespace

class TestScoreRecovery : public QObject {
    Q_OBJECT
private slots:
    // At the next start, temporary files of saves cut off before their rename are removed, and
    // files that merely look alike are not.
    void temporaryFilesRemoved()
    {
        QTemporaryDir folder;
        const QString path = folder.filePath("Topscore.txt");
        writeBytes(path, "A\r\n");
        for (const char* name : {"Topscore.txt.tmp-Ab3dE9", "Topscore.txt.tmp-zzzzzz", "Topscore.txt.tmp-abc",
                                 "Topscore.txt.backup", "Other.txt.tmp-Ab3dE9"})
            writeBytes(folder.filePath(name), "B\r\n");
        const SaveRecovery recovery = recoverInterruptedSave(path);
        QCOMPARE(recovery.removed.size(), 2);
        QVERIFY(recovery.restoredFrom.isEmpty());
        QCOMPARE(filesIn(folder.path()), (QStringList{"Other.txt.tmp-Ab3dE9", "Topscore.txt",
                                                      "Topscore.txt.backup", "Topscore.txt.tmp-abc"}));
        QCOMPARE(readBytes(path), QByteArray("A\r\n"));
    }

    // Recovery after an in-place save that was cut off trusts a copy only where the save's
    // journal proves it whole: a list that holds the old or the new bytes stays, a half-written
    // one gets the proven backup back (and is kept in a copy), and a copy nothing proves never
    // replaces the list but is kept aside for the operator to compare.
    void recoveryByJournal_data()
    {
        QTest::addColumn<QString>("journal");    // none, whole, cut
        QTest::addColumn<QByteArray>("backup");  // "" for none
        QTest::addColumn<QByteArray>("list");    // the list as the cut-off save left it
        QTest::addColumn<QByteArray>("after");   // the list after recovery
        QTest::addColumn<QString>("aside");      // the copy kept beside it: "", interrupted, unproven
        const QByteArray old = "030  Piet\r\n020  Kees\r\n";
        const QByteArray fresh = "030  Piet\r\n025  Anna\r\n020  Kees\r\n";
        const QByteArray half = fresh.left(16) + old.mid(16);
        QTest::newRow("journal, write finished") << "whole" << old << fresh << fresh << "";
        QTest::newRow("journal, nothing written yet") << "whole" << old << old << old << "";
        QTest::newRow("journal, cut mid-write") << "whole" << old << half << old << "interrupted";
        QTest::newRow("journal, cut after the write, backup gone") << "whole" << QByteArray() << fresh << fresh << "";
        QTest::newRow("journal, backup damaged") << "whole" << old.left(10) << half << half << "unproven";
        QTest::newRow("journal cut off: list untouched") << "cut" << old << old << old << "";
        QTest::newRow("no journal, backup cut off") << "none" << old.left(10) << old << old << "";
        QTest::newRow("no journal, backup not in the list") << "none" << QByteArray("999  Other\r\n") << old
                                                              << old << "unproven";
        QTest::newRow("no journal, list is what its save wrote") << "none" << old << fresh << fresh << "";
    }
    void recoveryByJournal()
    {
        QFETCH(QString, journal);
        QFETCH(QByteArray, backup);
        QFETCH(QByteArray, list);
        QFETCH(QByteArray, after);
        QFETCH(QString, aside);
        const QByteArray old = "030  Piet\r\n020  Kees\r\n";
        const QByteArray fresh = "030  Piet\r\n025  Anna\r\n020  Kees\r\n";
        QTemporaryDir folder;
        const QString path = folder.filePath("Topscore.txt");
        writeBytes(path, list);
        if (!backup.isEmpty())
            writeBytes(folder.filePath(backupName(fresh)), backup);
        const QByteArray record = saveJournal(path, backupName(fresh), old, fresh);
        if (journal != "none")
            writeBytes(path + ".save-journal", journal == "whole" ? record : record.left(record.size() / 2));

        const SaveRecovery recovery = recoverInterruptedSave(path);
        QCOMPARE(readBytes(path), after);
        QCOMPARE(!recovery.restoredFrom.isEmpty(), aside == "interrupted");
        QCOMPARE(recovery.undecided.size(), aside == "unproven" ? 1 : 0);
        QVERIFY2(recovery.problems.isEmpty(), qPrintable(recovery.problems.join('\n')));
        QStringList expected{"Topscore.txt"};
        if (!aside.isEmpty()) {
            const QStringList copies = filesIn(folder.path()).filter("-" + aside + ".txt");
            QCOMPARE(copies.size(), 1);
            QCOMPARE(readBytes(folder.filePath(copies[0])), aside == "interrupted" ? list : backup);
            expected.prepend(copies[0]);
        }
        QCOMPARE(filesIn(folder.path()), expected);
        // A second look finds nothing left to do.
        const SaveRecovery again = recoverInterruptedSave(path);
        QVERIFY(again.removed.isEmpty() && again.undecided.isEmpty() && again.restoredFrom.isEmpty());
    }

    // The reproduction of a cut backup beside an intact list: a 5,000-entry list and a backup
    // cut at 131,072 bytes with no journal. The list stays whole either way: a backup whose bytes
    // are all in the list goes, any other is kept aside.
    void cutBackupNeverReplacesAnIntactList_data()
    {
        QTest::addColumn<bool>("prefix");
        QTest::newRow("backup is the list's start") << true;
        QTest::newRow("backup is another list's start") << false;
    }
    void cutBackupNeverReplacesAnIntactList()
    {
        QFETCH(bool, prefix);
        QTemporaryDir folder;
        const QString path = folder.filePath("Topscore.txt");
        QByteArray intact;
        QByteArray other;
        for (int i = 0; i < 5000; ++i) {
            intact += QString("%1  Speler %2 Dorpsstraat %2 1234 AB Ede\r\n").arg(i % 500, 3, 10, QChar('0')).arg(i).toLatin1();
            other += QString("%1  Ander %2 Kerkweg %2 9999 ZZ Oss\r\n").arg(i % 300, 3, 10, QChar('0')).arg(i).toLatin1();
        }
        writeBytes(path, intact);
        const QString cut = folder.filePath("Topscore.txt.save-backup-0123456789abcdef");
        writeBytes(cut, (prefix ? intact : other).left(131072));

        const SaveRecovery recovery = recoverInterruptedSave(path);
        QCOMPARE(readBytes(path), intact);
        QVERIFY(recovery.restoredFrom.isEmpty());
        QVERIFY(!QFileInfo::exists(cut));
        QCOMPARE(recovery.kept.size(), prefix ? 0 : 1);
        QCOMPARE(recovery.undecided.size(), prefix ? 0 : 1);
        if (!prefix) {
            QCOMPARE(readBytes(recovery.kept[0]), other.left(131072));
            QVERIFY2(recovery.undecided[0].contains("De lijst is gelaten zoals hij was"), qPrintable(recovery.undecided[0]));
        }
    }
};

QTEST_MAIN(TestScoreRecovery)
#include "test_score_recovery.moc"
