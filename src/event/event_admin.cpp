/*
 * Reads, erases, anonymises and imports an event's runs over a libpq connection that the caller
 * owns. Each change begins a Transaction, sends its statements through execute and commits last,
 * so an early return rolls everything back. Removal and anonymisation choose their rows with the
 * same kSelected condition and end in finishChange. An import takes two steps: importedRuns turns
 * list lines into runs whose ids follow from their content, then importRuns inserts them and
 * passes over ids the store already has.
 */
#include "event_admin.h"

#include "event_connection.h"
#include "event_schema.h"

#include "scores/score_entry.h"
#include "scores/score_ranking.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <limits>

namespace korvalo {

namespace {

// For columns and parameters where empty must stay an empty text: execute sends SQL NULL for a
// null QByteArray, and sqlText never returns one.
QByteArray value(const QString& text)
{
    return sqlText(text);
}

// A text as a statement's value, SQL NULL when empty.
QByteArray valueOrNull(const QString& text)
{
    return text.isEmpty() ? QByteArray() : value(text);
}

QString field(const PGresult* result, int row, int column)
{
    // libpq gives an empty string for SQL NULL, so NULL and empty read alike here.
    return QString::fromUtf8(PQgetvalue(result, row, column));
}

// One transaction: rolled back unless committed.
class Transaction {
public:
    explicit Transaction(PGconn* connection) : m_connection(connection) {}
    // Covers each early return after begin. The PgResult temporary frees the answer to the
    // ROLLBACK, whose status is not looked at.
    ~Transaction()
    {
        if (m_open)
            PgResult(PQexec(m_connection, "ROLLBACK"));
    }
    bool begin(QString* error)
    {
        m_open = bool(execute(m_connection, "BEGIN", {}, error));
        return m_open;
    }
    bool commit(QString* error)
    {
        // Cleared before the COMMIT is sent: a COMMIT that fails ends the transaction as well, so
        // the destructor has nothing left to roll back.
        m_open = false;
        return bool(execute(m_connection, "COMMIT", {}, error));
    }

private:
    PGconn* m_connection;
    bool m_open = false;
};

// The selection's condition on runs; its values are $1 (event), $2 (player), $3 (entry).
constexpr const char* kSelected =
    " ($1::text IS NULL OR event = $1)"
    " AND ($2::text IS NULL OR name = $2 OR name || ' ' || street || ' ' || town = $2)"
    " AND ($3::text IS NULL OR entry = $3)";

// The order must match $1 to $3 in kSelected. An empty field becomes NULL, which switches its
// condition off: a player "Anna" with no event and no entry gives NULL, "Anna", NULL, and so takes
// her runs in every event.
QList<QByteArray> selectionValues(const RunSelection& which)
{
    return {valueOrNull(which.event), valueOrNull(which.player), valueOrNull(which.entry)};
}

void sortUnique(QStringList& texts)
{
    texts.sort();
    texts.removeDuplicates();
}

// Tells the standings that follow the events (korvalo-hall, the stands' hall windows) to read
// them again; sent when the transaction commits.
bool notifyChanged(PGconn* connection, const QStringList& events, QString* error)
{
    // pg_notify is called as a function because the NOTIFY command takes no parameters, and the
    // event's name comes from outside.
    for (const QString& event : events) {
        if (!execute(connection, "SELECT pg_notify($1, $2)", {QByteArray(kEventChannel), value(event)}, error))
            return false;
    }
    return true;
}

// Imported runs that may be the player's (ChangedRuns::alike).
bool findAlike(PGconn* connection, const RunSelection& which, ChangedRuns& changed, QString* error)
{
    if (which.player.isEmpty())
        return true;
    // Asked after the change in the same transaction, so runs just deleted no longer show up. The
    // blank after the name matters: "Anna" finds "Anna Hal" but not "Annabel". starts_with
    // compares literally, so a % or _ in the name is no wildcard, as it would be with LIKE.
    const PgResult alike = execute(connection,
                                   "SELECT DISTINCT name FROM runs WHERE imported AND ($1::text IS NULL OR event = $1)"
                                   " AND starts_with(name, $2 || ' ') ORDER BY name",
                                   {valueOrNull(which.event), value(which.player)}, error);
    if (!alike)
        return false;
    for (int row = 0; row < PQntuples(alike.get()); ++row)
        changed.alike << field(alike.get(), row, 0);
    return true;
}

// The end of a removal or anonymisation: what it changed told in order, look-alikes it left named,
// the hall screens told, and the transaction committed.
std::optional<ChangedRuns> finishChange(PGconn* connection, const RunSelection& which, Transaction& transaction,
                                        ChangedRuns changed, QString* error)
{
    // The callers add one event and one stand per run, so three runs in one event list it three
    // times. Reducing them first makes notifyChanged send one notice per event.
    sortUnique(changed.events);
    sortUnique(changed.stands);
    if (!findAlike(connection, which, changed, error) || !notifyChanged(connection, changed.events, error)
        || !transaction.commit(error))
        return std::nullopt;
    return changed;
}

}  // namespace

std::optional<QString> chooseEvent(PGconn* connection, const QString& named, QString* error)
{
    const PgResult events = execute(connection, "SELECT name FROM events ORDER BY name", {}, error);
    if (!events)
        return std::nullopt;
    QStringList names;
    for (int row = 0; row < PQntuples(events.get()); ++row)
        names << field(events.get(), row, 0);
    if (!named.isEmpty() && names.contains(named))
        return named;
    if (named.isEmpty() && names.size() == 1)
        return names.first();
    // Left here are a name the store does not know, and no name while the store holds no event or
    // several.
    if (error) {
        const QString known = names.isEmpty() ? QStringLiteral("the store holds no event yet")
                                              : QStringLiteral("its events: \"%1\"").arg(names.join(QStringLiteral("\", \"")));
        *error = named.isEmpty() ? QStringLiteral("name the event with --name EVENT (%1)").arg(known)
                                 : QStringLiteral("the store has no event \"%1\" (%2)").arg(named, known);
    }
    return std::nullopt;
}

std::optional<EventEntries> eventEntries(PGconn* connection, const QString& event, QString* error)
{
    // The window function puts the newest day of the whole event on each row, so one query gives
    // both the list and the day. A run without a finish time counts by when it was received.
    const PgResult runs = execute(connection,
                                  "SELECT entry, stand,"
                                  " to_char(max(coalesce(finished_at, received_at)) OVER (), 'YYYY-MM-DD')"
                                  " FROM runs WHERE event = $1"
                                  " ORDER BY score, finished_at NULLS LAST, received_at, run_id",
                                  {value(event)}, error);
    if (!runs)
        return std::nullopt;
    EventEntries result;
    for (int row = 0; row < PQntuples(runs.get()); ++row)
        result.entries << withStand(field(runs.get(), row, 0), field(runs.get(), row, 1));
    // The first row is enough, as they all carry the same day; with no rows lastDay stays invalid.
    if (PQntuples(runs.get()) > 0)
        result.lastDay = QDate::fromString(field(runs.get(), 0, 2), Qt::ISODate);
    return result;
}

std::optional<ChangedRuns> removeRuns(PGconn* connection, const RunSelection& which, QString* error)
{
    // With both empty, kSelected would match every run of the event, or of the whole store when no
    // event is given either. anonymiseRuns has no such check, since taking every run is allowed
    // there.
    if (which.player.isEmpty() && which.entry.isEmpty()) {
        if (error)
            *error = QStringLiteral("a removal needs the player or the entry");
        return std::nullopt;
    }
    Transaction transaction(connection);
    if (!transaction.begin(error))
        return std::nullopt;
    // The ids stay behind, so that a stand's outbox cannot bring an erased run back.
    const QByteArray sql = QByteArray("WITH gone AS (DELETE FROM runs WHERE") + kSelected
                           + " RETURNING run_id, event, stand),"
                             " kept AS (INSERT INTO removed_runs (run_id) SELECT run_id FROM gone ON CONFLICT DO NOTHING)"
                             " SELECT event, stand FROM gone";
    // PostgreSQL carries out a data-modifying WITH part even when nothing reads from it, so kept
    // is filled although the last SELECT reads only gone. That SELECT gives one row per deleted
    // run, hence the count below.
    const PgResult removed = execute(connection, sql.constData(), selectionValues(which), error);
    if (!removed)
        return std::nullopt;
    ChangedRuns changed;
    changed.runs = PQntuples(removed.get());
    for (int row = 0; row < changed.runs; ++row) {
        changed.events << field(removed.get(), row, 0);
        changed.stands << field(removed.get(), row, 1);
    }
    return finishChange(connection, which, transaction, std::move(changed), error);
}

std::optional<ChangedRuns> anonymiseRuns(PGconn* connection, const RunSelection& which, QString* error)
{
    Transaction transaction(connection);
    if (!transaction.begin(error))
        return std::nullopt;
    // FOR UPDATE holds the rows until the transaction ends, so the texts read here are still the
    // ones the updates replace. Ordering by run_id makes two such changes at once take their locks
    // in the same order instead of each waiting for the other.
    const QByteArray sql = QByteArray("SELECT run_id, event, stand, score, name, street, town, entry FROM runs WHERE")
                           + kSelected + " ORDER BY run_id FOR UPDATE";
    const PgResult runs = execute(connection, sql.constData(), selectionValues(which), error);
    if (!runs)
        return std::nullopt;
    ChangedRuns changed;
    for (int row = 0; row < PQntuples(runs.get()); ++row) {
        const auto text = [&](int column) { return field(runs.get(), row, column); };
        const QString name = shortPlayerName(text(4));
        const int score = text(3).toInt();
        // When anonymisedEntry gives nothing, the entry is built anew from the score and the short
        // name. The score is clamped because scoreText is given an int16_t: 40000 becomes 32767,
        // where a bare cast would wrap to -25536.
        const QString entry = anonymisedEntry(text(7)).value_or(
            scoreText(int16_t(std::clamp(score, int(std::numeric_limits<int16_t>::min()),
                                         int(std::numeric_limits<int16_t>::max()))))
            + QStringLiteral("  ") + name);
        // A run already in this form is neither written nor counted, and causes no notice for its
        // event.
        if (name == text(4) && text(5).isEmpty() && text(6).isEmpty() && entry == text(7))
            continue;
        if (!execute(connection, "UPDATE runs SET name = $2, street = '', town = '', entry = $3 WHERE run_id = $1",
                     {value(text(0)), value(name), value(entry)}, error))
            return std::nullopt;
        ++changed.runs;
        changed.events << text(1);
        changed.stands << text(2);
    }
    return finishChange(connection, which, transaction, std::move(changed), error);
}

QUuid importedRunId(const QString& stand, const QString& fileName, const QString& entry, int occurrence)
{
    // Any fixed namespace: the ids of imported runs.
    static const QUuid kImported = QUuid::fromString(u"6f0c5d8e-3b1a-4f6e-9a57-2c9e4d1b7a30");
    // A version 5 id is a hash of the namespace and this key, so equal input gives an equal id.
    // The line breaks keep the parts apart: "Hal" with "1.txt" differs from "Hal1" with ".txt".
    // Changing the namespace, the order or the separator would give known lines new ids, and
    // importing an old file again would then add its runs twice.
    const QString key = QStringList{stand, fileName, entry, QString::number(occurrence)}.join(u'\n');
    return QUuid::createUuidV5(kImported, key);
}

QList<EventRun> importedRuns(const QStringList& entries, const QString& fileName, const QString& event,
                             const QString& stand, QList<qsizetype>* skipped)
{
    QList<EventRun> runs;
    QHash<QString, int> seen;  // stand + entry: how often so far
    for (qsizetype line = 0; line < entries.size(); ++line) {
        const auto [entry, named] = splitStand(entries[line]);
        const ParsedEntry parsed = parseEntry(entry);
        // A score outside int's range is skipped like a missing one, so the cast below cannot
        // change the value.
        if (!parsed.scored || parsed.score < std::numeric_limits<int>::min()
            || parsed.score > std::numeric_limits<int>::max()) {
            // Blank lines are passed over without being reported.
            if (skipped && !entries[line].trimmed().isEmpty())
                skipped->append(line + 1);
            continue;
        }
        EventRun run;
        run.event = event;
        run.stand = named.isEmpty() ? stand : named;
        run.score = int(parsed.score);
        run.name = parsed.player;  // the list does not mark where the name ends
        run.entry = entry;
        // The first such line gets 0 and an identical second one 1, so both become runs with ids
        // of their own. The count is kept per stand: the same text under another stand starts at 0
        // again.
        const int occurrence = seen[run.stand + u'\n' + entry]++;
        run.runId = importedRunId(run.stand, fileName, entry, occurrence);
        runs << run;
    }
    return runs;
}

std::optional<ImportOutcome> importRuns(PGconn* connection, const QList<EventRun>& runs, QString* error)
{
    Transaction transaction(connection);
    if (!transaction.begin(error))
        return std::nullopt;
    QSet<std::pair<QString, QString>> known;
    ImportOutcome outcome;
    for (const EventRun& run : runs) {
        // ensureEvent is called once for each pair of event and stand, before the first run that
        // names them is inserted.
        if (!known.contains({run.event, run.stand})) {
            if (!ensureEvent(connection, run.event, run.stand, error))
                return std::nullopt;
            known.insert({run.event, run.stand});
        }
        const PgResult inserted = execute(
            connection,
            "INSERT INTO runs (run_id, event, stand, score, name, street, town, entry, imported)"
            " VALUES ($1, $2, $3, $4, $5, $6, $7, $8, true) ON CONFLICT (run_id) DO NOTHING",
            {value(run.runId.toString(QUuid::WithoutBraces)), value(run.event), value(run.stand),
             QByteArray::number(run.score), value(run.name), value(run.street), value(run.town), value(run.entry)},
            error);
        if (!inserted)
            return std::nullopt;
        // PQcmdTuples gives the number of rows written as text: "1" for a new run, "0" when ON
        // CONFLICT left an existing one alone. An id that comes twice in runs therefore counts
        // once as added and once as present.
        if (QByteArray(PQcmdTuples(inserted.get())) == "1")
            ++outcome.added;
        else
            ++outcome.present;
    }
    if (!transaction.commit(error))
        return std::nullopt;
    return outcome;
}

}  // namespace korvalo
