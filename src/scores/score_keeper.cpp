#include "scores/score_keeper.h"

#include "common/error_record.h"
#include "scores/score_file.h"
#include "scores/score_file_check.h"
#include "scores/score_list.h"
#include "scores/score_rescue.h"

#include <QDir>
#include <QFileInfo>

namespace korvalo {

namespace {

QString native(const QString& path)
{
    return QDir::toNativeSeparators(path);
}

QString runsText(qsizetype n)
{
    return n == 1 ? QStringLiteral("1 run") : QStringLiteral("%1 runs").arg(n);
}

// Paths go in quotes when they hold blanks, so that the command can be copied as it stands.
QString shellWord(const QString& path)
{
    const QString text = native(path);
    if (!text.contains(u' ') && !text.contains(u'\''))
        return text;
    return u'\'' + QString(text).replace(u'\'', QStringLiteral("'\\''")) + u'\'';
}

QString mergeCommand(const QString& list, const QString& rescue)
{
    return QStringLiteral("korvalo-scores merge --into %1 %2").arg(shellWord(list), shellWord(rescue));
}

}  // namespace

ScoreKeeper::ScoreKeeper(ScoreLocation location, std::function<QDateTime()> now)
    : m_location(std::move(location)), m_now(std::move(now)), m_schedule(listPath())
{
    m_backupThread.setMaxThreadCount(1);
}

ScoreKeeper::~ScoreKeeper()
{
    waitForBackup();
}

void ScoreKeeper::waitForBackup()
{
    m_backupThread.waitForDone();
}

QString ScoreKeeper::listPath() const
{
    return scoreFilePath(m_location);
}

QStringList ScoreKeeper::startupNotes() const
{
    QStringList notes;
    const QString list = listPath();
    const QString rescue = rescueFileFor(list);
    if (const QString why = scoreFileWriteProblem(list); !why.isEmpty()) {
        QString note = QStringLiteral("De topscorelijst is niet te schrijven: elke rit gaat naar het "
                                      "reddingsbestand.\n\nThe top-score list %1 cannot be written: %2.")
                           .arg(native(list), why);
        QString rescueWhy = rescue.isEmpty() ? QStringLiteral("there is no data folder") : QString();
        if (rescueWhy.isEmpty()) {
            QDir().mkpath(QFileInfo(rescue).absolutePath());
            rescueWhy = scoreFileWriteProblem(rescue);
        }
        if (rescueWhy.isEmpty()) {
            note += QStringLiteral(" The game plays on: each finished run is kept at once in the rescue "
                                   "file %1, and shows in the list until the game ends. Once the list "
                                   "can be written, close the game and bring the runs back with\n%2")
                        .arg(native(rescue), mergeCommand(list, rescue));
        } else {
            note += QStringLiteral(" Nor can the rescue file %1 be written (%2): the scores of this game "
                                   "will be lost. Make the list writable before the first run, or "
                                   "write every score down.")
                        .arg(native(rescue.isEmpty() ? QStringLiteral("(none)") : rescue), rescueWhy);
        }
        notes << note;
    }
    if (const QStringList waiting = rescuedEntries(list); !waiting.isEmpty()) {
        notes << QStringLiteral("%1 of an earlier game %2 in the rescue file %3, not in the list %4. "
                                "Bring them back into the list, with the game closed, with\n%5")
                     .arg(runsText(waiting.size()), waiting.size() == 1 ? "is" : "are", native(rescue),
                          native(list), mergeCommand(list, rescue));
    }
    return notes;
}

std::optional<QString> ScoreKeeper::saved(const ScoreList& list, bool newRun)
{
    QStringList problems;
    if (!m_unsaved.isEmpty()) {
        // The list on disk holds them now.
        try {
            QStringList rescued = m_unsaved;
            for (const QString& entry : m_lost)
                rescued.removeOne(entry);
            forgetRescued(listPath(), rescued);
        } catch (const Failure& failure) {
            problems << QStringLiteral("The list holds the rescued runs again, but the rescue file cannot "
                                       "be cleared: %1 Remove the runs from it by hand, or they are "
                                       "brought back twice.")
                            .arg(failure.record().description);
        }
        m_unsaved.clear();
        m_lost.clear();
    }
    {
        const QMutexLocker locker(&m_backupMutex);
        // Said once: the game plays on without backups, and a box every ten runs helps nobody.
        if (!m_backupProblem.isEmpty() && !m_backupProblemShown) {
            problems << QStringLiteral("No rolling backup of the top scores can be kept: %1 The list "
                                       "itself is saved.")
                            .arg(m_backupProblem);
            m_backupProblemShown = true;
        }
    }
    if (newRun)
        m_schedule.runSaved();
    const QDateTime now = m_now();
    // One backup at a time: one still being written makes the next wait for the next save.
    if (newRun && m_backupThread.activeThreadCount() == 0 && m_schedule.due(now)) {
        m_schedule.made();
        // The entries as saved, taken here (shared, nothing copied): the list may change before
        // the thread writes them.
        const ScoreEntries entries = list.snapshot();
        const QString path = listPath();
        m_backupThread.start([this, entries, path, now] {
            try {
                makeRollingBackup(path, entries.fileBytes(), now);
            } catch (const Failure& failure) {
                const QMutexLocker locker(&m_backupMutex);
                m_backupProblem = failure.record().description;
            }
        });
    }
    if (problems.isEmpty())
        return std::nullopt;
    return problems.join(QStringLiteral("\n\n"));
}

QString ScoreKeeper::keepUnsaved(const QString& entry, const QString& cause)
{
    m_unsaved << entry;
    const QString list = listPath();
    try {
        m_rescueFile = rescueEntries(list, {entry});
    } catch (const Failure& failure) {
        m_lost << entry;
        return QStringLiteral("Deze rit staat nergens opgeslagen: schrijf hem op.\n\n"
                              "The top scores could not be saved.\n\n%1\n\nNor can this run be kept in "
                              "the rescue file: %2\n\nNot saved anywhere yet:\n%3\n\nThey stay in the "
                              "list on the screen and are saved with the next finished run, or when the "
                              "game is closed. Until then they are not safe: write them down, and free "
                              "disk space or fix the file's access rights.")
            .arg(cause, failure.record().description, m_lost.join(u'\n'));
    }
    return QStringLiteral("Deze rit staat in het reddingsbestand, niet in de topscorelijst.\n\n"
                          "The top scores could not be saved.\n\n%1\n\nThis run is kept in the rescue "
                          "file %2, so it is not lost:\n%3\n\nThe list on the screen shows it, and the "
                          "next finished run tries the list again. If the list stays unwritable, close "
                          "the game once it is writable and bring the runs back with\n%4")
        .arg(cause, native(m_rescueFile), entry, mergeCommand(list, m_rescueFile));
}

QString ScoreKeeper::closingText(const QString& cause) const
{
    const QString list = listPath();
    QString text = QStringLiteral("The top scores could not be saved.\n\n%1").arg(cause);
    const qsizetype rescued = m_unsaved.size() - m_lost.size();
    if (rescued > 0) {
        text += QStringLiteral("\n\n%1 the list lacks %2 kept in the rescue file %3. Bring %4 back, "
                               "once the list can be written, with\n%5")
                    .arg(runsText(rescued), rescued == 1 ? "is" : "are", native(m_rescueFile),
                         rescued == 1 ? "it" : "them", mergeCommand(list, m_rescueFile));
    }
    if (!m_lost.isEmpty()) {
        text += QStringLiteral("\n\nThe game is closing, so these scores are lost; write them down now:\n%1")
                    .arg(m_lost.join(u'\n'));
    }
    return text;
}

}  // namespace korvalo
