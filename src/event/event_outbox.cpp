/*
 * Keeps finished runs in append-only text files until the store has confirmed them.
 * EventOutbox::open comes first: it takes the lock file, reads the files, makes the runs without a
 * confirmation pending and leaves both files open for append. After that, append puts a run on the
 * disk before it enters m_pending, and confirm puts its id on the disk before the run leaves it.
 * m_mutex guards the lists and the .outbox file, m_sentMutex the writes to .sent; the private
 * helpers lock nothing themselves, so that is up to their callers.
 */
#include "event_outbox.h"

#include "scores/score_location.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QMap>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QUrl>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace korvalo {

namespace {

constexpr QFileDevice::Permissions kOwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

// A file name for the stand and event that no name can steer out of the folder: every
// character but letters, digits, "-" and "_" percent-encoded, and a long one cut short with a
// hash that keeps it apart.
QString fileBase(const QString& stand, const QString& event)
{
    const QByteArray name = stand.toUtf8() + '@' + event.toUtf8();
    // The "@" is encoded too: stand "Hal 1" in event "Expo" gives "Hal%201%40Expo". "." and "~"
    // are named because the encoding would otherwise leave them as they are.
    QString encoded = QString::fromLatin1(QUrl::toPercentEncoding(QString::fromUtf8(name), "-_", ".~"));
    // A long name becomes 100 characters, a dash and 16 hex digits, 117 in all. The hash is taken
    // over the whole name, so two names with the same first 100 characters still differ.
    if (encoded.size() > 120) {
        encoded = encoded.left(100) + u'-'
                  + QString::fromLatin1(QCryptographicHash::hash(name, QCryptographicHash::Sha256).toHex().left(16));
    }
    return encoded;
}

// A missing file reads as empty with ok true, as on a first start; a file that is there but cannot
// be opened clears ok. error may be null.
QByteArray readAll(const QString& path, bool* ok, QString* error)
{
    QFile file(path);
    *ok = true;
    if (!file.exists())
        return {};
    if (!file.open(QIODevice::ReadOnly)) {
        *ok = false;
        if (error)
            *error = QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(path), file.errorString());
        return {};
    }
    return file.readAll();
}

// Cuts the file back to its last whole line; what followed is returned.
QByteArray cutOffTail(const QString& path, const QByteArray& bytes, bool* ok, QString* error)
{
    *ok = true;
    if (bytes.isEmpty() || bytes.endsWith('\n'))
        return {};
    // Without a line break lastIndexOf gives -1, so keep is 0 and the whole file is the tail. For
    // "a\nbc" keep is 2 and "bc" is returned.
    const qsizetype keep = bytes.lastIndexOf('\n') + 1;
    QFile file(path);
    if (!file.resize(keep)) {
        *ok = false;
        if (error)
            *error = QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(path), file.errorString());
    }
    return bytes.mid(keep);
}

struct Words {
    Q_DECLARE_TR_FUNCTIONS(EventStore)
};

// The runs an outbox file pair holds that its .sent does not confirm, by stand and event. Read
// only: another game may hold that outbox.
QMap<QPair<QString, QString>, int> unconfirmedRuns(const QString& outboxPath, const QString& sentPath)
{
    bool ok = true;
    QSet<QUuid> confirmed;
    for (const QByteArray& line : readAll(sentPath, &ok, nullptr).split('\n')) {
        const QUuid id = QUuid::fromString(QLatin1String(line.trimmed()));
        if (!id.isNull())
            confirmed.insert(id);
    }
    QMap<QPair<QString, QString>, int> waiting;
    QSet<QUuid> seen;
    for (const QByteArray& line : readAll(outboxPath, &ok, nullptr).split('\n')) {
        const QJsonDocument document = QJsonDocument::fromJson(line);
        const auto run = document.isObject() ? eventRunFromJson(document.object()) : std::nullopt;
        // A run id written twice counts once, as in open, so the number is of runs and not of
        // lines.
        if (run && !confirmed.contains(run->runId) && !seen.contains(run->runId)) {
            seen.insert(run->runId);
            ++waiting[{run->stand, run->event}];
        }
    }
    return waiting;
}

}  // namespace

EventOutbox::EventOutbox(const QString& folder, const QString& stand, const QString& event)
    : m_base(QDir(folder).filePath(fileBase(stand, event)))
{
}

QString EventOutbox::defaultFolder()
{
    return gameDataFolder(QStringLiteral("outbox"));
}

QString EventOutbox::outboxPath() const
{
    return m_base + QStringLiteral(".outbox");
}

QString EventOutbox::sentPath() const
{
    return m_base + QStringLiteral(".sent");
}

QString EventOutbox::damagedPath() const
{
    return m_base + QStringLiteral(".damaged");
}

bool EventOutbox::open(QString* error)
{
    // Held to the end, so no append or confirm meets half-read lists. This mutex is not recursive:
    // a helper called below that locked it would hang.
    QMutexLocker locker(&m_mutex);
    const QString folder = QFileInfo(m_base).absolutePath();
    if (!QDir().mkpath(folder)) {
        if (error)
            *error = QStringLiteral("cannot make the outbox folder %1").arg(QDir::toNativeSeparators(folder));
        return false;
    }
    // Taken before the files are read, because the reading below also cuts them. The lock lives in
    // the member, so it outlasts this call.
    m_lock = std::make_unique<QLockFile>(m_base + QStringLiteral(".lock"));
    m_lock->setStaleLockTime(0);  // a lock whose process is gone is taken over, however young
    if (!m_lock->tryLock()) {
        qint64 pid = 0;
        QString host;
        QString application;
        m_lock->getLockInfo(&pid, &host, &application);
        if (error)
            *error = QStringLiteral("the outbox %1 is in use by another program (process %2 on %3)")
                         .arg(QDir::toNativeSeparators(outboxPath()))
                         .arg(pid)
                         .arg(host);
        m_lock.reset();
        return false;
    }

    bool ok = true;
    QByteArray outbox = readAll(outboxPath(), &ok, error);
    if (!ok)
        return false;
    const QByteArray cutOff = cutOffTail(outboxPath(), outbox, &ok, error);
    if (!ok)
        return false;
    QByteArray sent = readAll(sentPath(), &ok, error);
    if (!ok)
        return false;
    // A cut-off run id is only a confirmation lost: that run is sent again, and the store keeps it once.
    cutOffTail(sentPath(), sent, &ok, error);
    if (!ok)
        return false;
    // Brings the copies in memory to the length the files now have, so a half-written id is not
    // parsed. With no line break at all, truncate(0) leaves nothing.
    sent.truncate(sent.lastIndexOf('\n') + 1);
    outbox.chop(cutOff.size());

    QSet<QUuid> confirmed;
    for (const QByteArray& line : sent.split('\n')) {
        const QUuid id = QUuid::fromString(QLatin1String(line.trimmed()));
        if (!id.isNull())
            confirmed.insert(id);
    }
    QList<QByteArray> damaged;
    if (!cutOff.isEmpty()) {
        damaged.append(cutOff);
        m_notes.append(Words::tr("De laatste regel van de outbox was afgebroken (%1 bytes); hij staat apart in %2.")
                           .arg(cutOff.size())
                           .arg(QDir::toNativeSeparators(damagedPath())));
    }
    m_pending.clear();
    m_known.clear();
    // Blank lines count too, so the number in a note is the line's place in the file.
    int lineNumber = 0;
    for (const QByteArray& line : outbox.split('\n')) {
        ++lineNumber;
        if (line.trimmed().isEmpty())
            continue;
        const QJsonDocument document = QJsonDocument::fromJson(line);
        const auto run = document.isObject() ? eventRunFromJson(document.object()) : std::nullopt;
        if (!run) {
            damaged.append(line);
            m_notes.append(Words::tr("Regel %1 van de outbox is onleesbaar; hij staat apart in %2.")
                               .arg(lineNumber)
                               .arg(QDir::toNativeSeparators(damagedPath())));
            continue;
        }
        // The first line with an id wins. Confirmed ids go into m_known as well, so append does
        // not write such a run again.
        if (m_known.contains(run->runId))
            continue;
        m_known.insert(run->runId);
        if (!confirmed.contains(run->runId))
            m_pending.append(*run);
    }
    // The damaged lines must be set aside before emptyFiles below can wipe the outbox that holds
    // them; when that fails, open stops here.
    if (!setAside(damaged, error) || !openForAppend(error))
        return false;
    const QFileInfo own(outboxPath());
    for (const QFileInfo& other : own.dir().entryInfoList({QStringLiteral("*.outbox")}, QDir::Files)) {
        if (other.fileName() == own.fileName())
            continue;
        // "x.outbox" loses its last 7 characters and becomes "x.sent".
        const QString sent = other.filePath().chopped(int(strlen(".outbox"))) + QStringLiteral(".sent");
        const auto waiting = unconfirmedRuns(other.filePath(), sent);
        for (auto it = waiting.begin(); it != waiting.end(); ++it) {
            const auto& [stand, event] = it.key();
            // The count goes in as a text so that one arg call fills all the places at once; with
            // chained calls a "%2" inside a stand's name would be filled in too.
            m_notes.append(it.value() == 1
                               ? Words::tr("1 run van stand \"%1\" in event \"%2\" wacht nog in een outbox; een start "
                                           "met --stand \"%1\" --event-name \"%2\" stuurt hem.")
                                     .arg(stand, event)
                               : Words::tr("%1 runs van stand \"%2\" in event \"%3\" wachten nog in een outbox; een "
                                           "start met --stand \"%2\" --event-name \"%3\" stuurt ze.")
                                     .arg(QString::number(it.value()), stand, event));
        }
    }
    // Nothing waits: the readable runs are confirmed and the damaged lines set aside, so the files
    // can start again from empty.
    if (m_pending.isEmpty() && !outbox.isEmpty())
        return emptyFiles(error);
    return true;
}

// Lines are compared with what the file held before this call, so a damaged line that stays in the
// outbox does not pile up with each open. The first line that cannot be written ends it.
bool EventOutbox::setAside(const QList<QByteArray>& lines, QString* error)
{
    if (lines.isEmpty())
        return true;
    bool ok = true;
    const QByteArray kept = readAll(damagedPath(), &ok, error);
    if (!ok)
        return false;
    const QList<QByteArray> keptLines = kept.split('\n');
    QFile file(damagedPath());
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append, kOwnerOnly)) {
        if (error)
            *error = QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(damagedPath()), file.errorString());
        return false;
    }
    for (const QByteArray& line : lines) {
        // A damaged line in the middle stays in the outbox; it is copied aside once.
        if (!keptLines.contains(line) && !appendLine(file, line + '\n', error))
            return false;
    }
    return true;
}

bool EventOutbox::openForAppend(QString* error)
{
    bool made = false;
    for (QFile* file : {&m_outbox, &m_sent}) {
        // Closed first, since a QFile's name must not be set while it is open. Whether the file
        // exists is asked before open, which creates it.
        file->close();
        file->setFileName(file == &m_outbox ? outboxPath() : sentPath());
        made = made || !file->exists();
        if (!file->open(QIODevice::WriteOnly | QIODevice::Append, kOwnerOnly)) {
            if (error)
                *error = QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(file->fileName()), file->errorString());
            return false;
        }
    }
    // A new file's name is on the disk only once its folder is: a run synced into a file whose
    // name a power cut took would be lost all the same.
    if (made) {
        const int folder = ::open(QFile::encodeName(QFileInfo(m_base).absolutePath()).constData(),
                                  O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        const bool synced = folder >= 0 && ::fsync(folder) == 0;
        // Kept at once, because ::close may overwrite errno.
        const int why = errno;
        if (folder >= 0)
            ::close(folder);
        if (!synced) {
            if (error)
                *error = QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(QFileInfo(m_base).absolutePath()),
                                                      QString::fromLocal8Bit(std::strerror(why)));
            return false;
        }
    }
    return true;
}

bool EventOutbox::appendLine(QFile& file, const QByteArray& line, QString* error)
{
    // write and flush hand the line to the system; fsync waits until it is on the disk. errno is
    // used for a failed fsync, the file's own error text for a failed write.
    const bool written = file.write(line) == line.size() && file.flush();
    if (written && ::fsync(file.handle()) == 0)
        return true;
    if (error) {
        *error = QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(file.fileName()),
                                              written ? QString::fromLocal8Bit(std::strerror(errno)) : file.errorString());
    }
    return false;
}

bool EventOutbox::append(const EventRun& run, QString* error)
{
    QMutexLocker locker(&m_mutex);
    if (!m_outbox.isOpen()) {
        if (error)
            *error = QStringLiteral("the outbox is not open");
        return false;
    }
    if (m_known.contains(run.runId))
        return true;
    if (!appendLine(m_outbox, QJsonDocument(toJson(run)).toJson(QJsonDocument::Compact) + '\n', error))
        return false;
    // Only after the sync: when the write fails the id is still unknown, so the same run can be
    // offered again instead of passing as already stored.
    m_known.insert(run.runId);
    m_pending.append(run);
    return true;
}

bool EventOutbox::confirm(const QUuid& runId, QString* error)
{
    // Looked up twice, each time under m_mutex: an append between the two blocks may move the
    // list's elements, so an iterator kept from the first look could be invalid.
    const auto find = [&] {
        return std::find_if(m_pending.begin(), m_pending.end(), [&](const EventRun& run) { return run.runId == runId; });
    };
    {
        QMutexLocker locker(&m_mutex);
        if (find() == m_pending.end())
            return true;
    }
    {
        // The sync to the disk without the outbox's lock: a finish appends meanwhile.
        QMutexLocker sent(&m_sentMutex);
        if (!appendLine(m_sent, runId.toString(QUuid::WithoutBraces).toLatin1() + '\n', error))
            return false;
    }
    // Reached only with the id on the disk. After a failed write the run stays pending and can be
    // sent again.
    QMutexLocker locker(&m_mutex);
    if (const auto it = find(); it != m_pending.end())
        m_pending.erase(it);
    return true;
}

bool EventOutbox::emptyFiles(QString* error)
{
    // The outbox first: a crash between the two leaves confirmations of runs no longer there.
    m_outbox.close();
    m_sent.close();
    for (const QString& path : {outboxPath(), sentPath()}) {
        // QSaveFile writes a new file and renames it into place at commit. A handle opened earlier
        // would go on writing to the replaced file, hence the close before and the reopening
        // after.
        QSaveFile file(path);
        if (!file.open(QIODevice::WriteOnly) || !file.commit()) {
            if (error)
                *error = QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(path), file.errorString());
            // Passes no error, so the reason for the failed replacement is not overwritten.
            openForAppend(nullptr);
            return false;
        }
    }
    // The ids go with their lines. m_pending must be empty before this is called, or its runs
    // would lose their copy on the disk.
    m_known.clear();
    return openForAppend(error);
}

// Returns a copy, so the caller can work through the runs without the lock while append goes on.
QList<EventRun> EventOutbox::pending() const
{
    QMutexLocker locker(&m_mutex);
    return m_pending;
}

int EventOutbox::pendingCount() const
{
    QMutexLocker locker(&m_mutex);
    return int(m_pending.size());
}

QStringList EventOutbox::notes() const
{
    QMutexLocker locker(&m_mutex);
    return m_notes;
}

}  // namespace korvalo
