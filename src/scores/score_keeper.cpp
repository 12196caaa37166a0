/*
 * Keeps finished runs from being lost when the score list cannot be written, and words what the
 * player is told about it. A failed save goes through keepUnsaved, which puts the entry in the
 * rescue file and remembers it in m_unsaved, and in m_lost too if the rescue failed. The next
 * successful save goes through saved, which clears both lists and may start a backup on the pool's
 * thread. That thread shares only m_backupProblem with the rest, under m_backupMutex. closingText
 * reports what is still outstanding.
 */
#include "scores/score_keeper.h"

#include "common/error_record.h"
#include "scores/score_file.h"
#include "scores/score_file_check.h"
#include "scores/score_list.h"
#include "scores/score_rescue.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace korvalo {

namespace {

// Its words for the player and the operator, in Dutch; i18n/ holds their English.
struct Words {
    // A context of its own, ScoreKeeper: these texts are looked up apart from the ScoreFile ones,
    // so the name has to match the translation files.
    Q_DECLARE_TR_FUNCTIONS(ScoreKeeper)
};

QString native(const QString& path)
{
    return QDir::toNativeSeparators(path);
}

// Paths go in quotes when they hold blanks, so that the command can be copied as it stands.
QString shellWord(const QString& path)
{
    const QString text = native(path);
    if (!text.contains(u' ') && !text.contains(u'\''))
        return text;
    // A single quote cannot be escaped inside single quotes, so each one closes the quoting, adds
    // an escaped quote and opens it again: /a/it's becomes '/a/it'\''s'.
    return u'\'' + QString(text).replace(u'\'', QStringLiteral("'\\''")) + u'\'';
}

QString mergeCommand(const QString& list, const QString& rescue)
{
    return QStringLiteral("korvalo-scores merge --into %1 %2").arg(shellWord(list), shellWord(rescue));
}

}  // namespace

// listPath reads m_location, so m_location has to be declared before m_schedule in the class;
// members are initialized in that order, whatever the order written here.
ScoreKeeper::ScoreKeeper(ScoreLocation location, std::function<QDateTime()> now)
    : m_location(std::move(location)), m_now(std::move(now)), m_schedule(listPath())
{
    // With one thread at most, two backups cannot write at the same time.
    m_backupThread.setMaxThreadCount(1);
}

// The wait has to happen here. Members are destroyed in reverse order, so the mutex and the
// problem text would be gone before the pool's own destructor waited for a task that may still use
// them.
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

// The two notes are independent, and both can appear. Although const, this may create the rescue
// file's folder on disk.
QStringList ScoreKeeper::startupNotes() const
{
    QStringList notes;
    const QString list = listPath();
    const QString rescue = rescueFileFor(list);
    if (const QString why = scoreFileWriteProblem(list); !why.isEmpty()) {
        QString note = Words::tr("De topscorelijst is niet te schrijven: elke rit gaat naar "
                                 "het reddingsbestand.\n\nDe topscorelijst %1 is niet te "
                                 "schrijven: %2.")
                           .arg(native(list), why);
        // An empty rescue path is already a reason in itself, so the folder and write tests below
        // are skipped for it.
        QString rescueWhy = rescue.isEmpty() ? Words::tr("er is geen gegevensmap") : QString();
        if (rescueWhy.isEmpty()) {
            // The result is not looked at, because scoreFileWriteProblem names a folder that is
            // still missing. Without this call, a rescue folder not made yet would count as
            // unwritable.
            QDir().mkpath(QFileInfo(rescue).absolutePath());
            rescueWhy = scoreFileWriteProblem(rescue);
        }
        if (rescueWhy.isEmpty()) {
            note += Words::tr(
                        " Het spel gaat door: elke uitgereden rit wordt meteen bewaard in het "
                        "reddingsbestand %1 en staat in de lijst tot het spel stopt. Is de lijst weer te "
                        "schrijven, sluit dan het spel en zet de ritten terug met\n%2")
                        .arg(native(rescue), mergeCommand(list, rescue));
        } else {
            note += Words::tr(
                        " Ook het reddingsbestand %1 is niet te schrijven (%2): de scores van dit spel gaan "
                        "verloren. Maak de lijst schrijfbaar voor de eerste rit, of schrijf elke score op.")
                        .arg(native(rescue.isEmpty() ? Words::tr("(geen)") : rescue), rescueWhy);
        }
        notes << note;
    }
    if (const QStringList waiting = rescuedEntries(list); !waiting.isEmpty()) {
        // Two whole phrases, since the verb changes with the number as well as the noun.
        const QString runs = waiting.size() == 1
                                 ? Words::tr("1 rit van een eerder spel staat")
                                 : Words::tr("%1 ritten van een eerder spel staan").arg(waiting.size());
        notes << Words::tr("%1 in het reddingsbestand %2, niet in de lijst %3. Zet ze "
                           "terug in de lijst, met het spel gesloten, met\n%4")
                     .arg(runs, native(rescue), native(list), mergeCommand(list, rescue));
    }
    return notes;
}

// Call this only after the list has been written: it drops the record of waiting runs on the
// strength of that save. The problems it gathers don't undo anything; they are joined into one
// text.
std::optional<QString> ScoreKeeper::saved(const ScoreList& list, bool newRun)
{
    QStringList problems;
    if (!m_unsaved.isEmpty()) {
        // The list on disk holds them now.
        try {
            // Lost entries never reached the rescue file, so they are not to be removed from it.
            // removeOne takes out one copy per loss: with A, A, B unsaved and one A lost, A and B
            // remain to be forgotten.
            QStringList rescued = m_unsaved;
            for (const QString& entry : m_lost)
                rescued.removeOne(entry);
            forgetRescued(listPath(), rescued);
        } catch (const Failure& failure) {
            problems << Words::tr(
                            "De lijst heeft de geredde ritten weer, maar het reddingsbestand is niet leeg te "
                            "maken: %1 Haal de ritten er met de hand uit, anders komen ze twee keer terug.")
                            .arg(failure.record().description);
        }
        // Cleared even when the rescue file could not be emptied, because the list on disk holds
        // the runs either way. Otherwise closingText would later report them as missing.
        m_unsaved.clear();
        m_lost.clear();
    }
    {
        // What is read here comes from an earlier backup; the one started below can only be
        // reported by a later call. The braces release the lock before that backup starts.
        const QMutexLocker locker(&m_backupMutex);
        // Said once: the game plays on without backups, and a box every ten runs helps nobody.
        if (!m_backupProblem.isEmpty() && !m_backupProblemShown) {
            problems << Words::tr("Er kan geen doorlopende reservekopie van de topscores "
                                  "worden gemaakt: %1 De lijst zelf is bewaard.")
                            .arg(m_backupProblem);
            m_backupProblemShown = true;
        }
    }
    // Counted before due is asked, so the run just saved weighs in the decision.
    if (newRun)
        m_schedule.runSaved();
    const QDateTime now = m_now();
    // One backup at a time: one still being written makes the next wait for the next save.
    if (newRun && m_backupThread.activeThreadCount() == 0 && m_schedule.due(now)) {
        // Noted when the backup starts, not when it succeeds, and on the calling thread, so the
        // schedule needs no lock.
        m_schedule.made();
        // The entries as saved, taken here (shared, nothing copied): the list may change before
        // the thread writes them.
        const ScoreEntries entries = list.snapshot();
        // Path, entries and time are copied into the task, which then touches this object only for
        // the mutex and the problem text.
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

// The entry joins m_unsaved before the rescue is tried, so it is remembered whichever way that
// goes.
QString ScoreKeeper::keepUnsaved(const QString& entry, const QString& cause)
{
    m_unsaved << entry;
    const QString list = listPath();
    try {
        // Set only when the rescue succeeds; closingText later names this same file.
        m_rescueFile = rescueEntries(list, {entry});
    } catch (const Failure& failure) {
        m_lost << entry;
        // Lists every entry in m_lost, not just this run, since earlier losses are still unsaved
        // too.
        return Words::tr(
                   "Deze rit staat nergens opgeslagen: schrijf hem op.\n\n"
                   "De topscores konden niet worden bewaard.\n\n%1\n\nOok in het reddingsbestand kan deze "
                   "rit niet worden bewaard: %2\n\nNog nergens bewaard:\n%3\n\nZe blijven in de lijst op het "
                   "scherm en worden bewaard bij de volgende uitgereden rit, of als het spel sluit. Tot dan "
                   "zijn ze niet veilig: schrijf ze op, en maak schijfruimte vrij of herstel de rechten op "
                   "het bestand.")
            .arg(cause, failure.record().description, m_lost.join(u'\n'));
    }
    return Words::tr(
               "Deze rit staat in het reddingsbestand, niet in de topscorelijst.\n\n"
               "De topscores konden niet worden bewaard.\n\n%1\n\nDeze rit is bewaard in het "
               "reddingsbestand %2 en gaat dus niet verloren:\n%3\n\nDe lijst op het scherm toont hem, en "
               "de volgende uitgereden rit probeert de lijst opnieuw. Blijft de lijst onschrijfbaar, sluit "
               "dan het spel zodra hij te schrijven is en zet de ritten terug met\n%4")
        .arg(cause, native(m_rescueFile), entry, mergeCommand(list, m_rescueFile));
}

QString ScoreKeeper::closingText(const QString& cause) const
{
    const QString list = listPath();
    QString text =
        Words::tr("De topscores konden niet worden bewaard.\n\n%1").arg(cause);
    // m_lost is a part of m_unsaved, so this cannot go below zero: three unsaved with one lost
    // leaves two in the rescue file. Both paragraphs below can then appear, one for each group.
    const qsizetype rescued = m_unsaved.size() - m_lost.size();
    if (rescued > 0) {
        const QString runs =
            rescued == 1 ? Words::tr("1 rit die de lijst mist, staat")
                         : Words::tr("%1 ritten die de lijst mist, staan").arg(rescued);
        text += Words::tr("\n\n%1 in het reddingsbestand %2. Zet ze terug, zodra de lijst "
                          "te schrijven is, met\n%3")
                    .arg(runs, native(m_rescueFile), mergeCommand(list, m_rescueFile));
    }
    // These entries exist only in memory, so this text is the last chance to copy them.
    if (!m_lost.isEmpty()) {
        text += Words::tr("\n\nHet spel sluit, dus deze scores gaan verloren; schrijf ze nu "
                          "op:\n%1")
                    .arg(m_lost.join(u'\n'));
    }
    return text;
}

}  // namespace korvalo
