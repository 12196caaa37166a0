#include "common/error_record.h"
#include "scores/score_lock.h"

#include "scores/score_file_check.h"
#include "scores/score_writer.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QSysInfo>

#include <cerrno>
#include <system_error>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace korvalo {

namespace {

// Its words for the player and the operator, in Dutch; i18n/ holds their English.
struct Words {
    Q_DECLARE_TR_FUNCTIONS(ScoreLock)
};

QString native(const QString& path)
{
    return QDir::toNativeSeparators(path);
}

// A lock file with no contents is one whose maker died creating it, unless it is being made
// right now; after this long it is the former.
constexpr qint64 kEmptyLockGraceMs = 5000;

}  // namespace

QString holderText(const LockHolder& holder)
{
    QString text = holder.program.isEmpty() ? Words::tr("een ander programma") : holder.program;
    QStringList details;
    if (holder.pid > 0)
        details << Words::tr("proces %1").arg(holder.pid);
    if (!holder.host.isEmpty())
        details << Words::tr("op de computer %1").arg(holder.host);
    if (!details.isEmpty())
        text += QStringLiteral(" (%1)").arg(details.join(u' '));
    if (holder.since.isValid())
        text += Words::tr(" sinds %1").arg(holder.since.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
    return text;
}

ScoreLock::ScoreLock(const QString& scoreFile)
    : m_scoreFile(resolvedScoreFile(scoreFile)), m_lockPath(m_scoreFile + QStringLiteral(".lock"))
{
}

ScoreLock::~ScoreLock()
{
    if (m_fileLock >= 0)
        ::close(m_fileLock);
    // QLockFile removes its file when destroyed while holding it.
}

ScoreLock::State ScoreLock::acquire()
{
    if (m_state == State::Locked)
        return m_state;
    m_state = State::Unlocked;
    m_holder = {};
    m_why.clear();
    m_cannotCreate = false;

    // A lock file goes only beside a plain file (or where a list is still to be made): never
    // beside a named pipe, a device or a folder.
    const ScoreFileCheck check = checkScoreFile(m_scoreFile);
    if (check.kind == ScoreFileCheck::Kind::NotAFile || check.kind == ScoreFileCheck::Kind::Unreachable) {
        m_why = check.kind == ScoreFileCheck::Kind::NotAFile
                    ? Words::tr("het is %1, geen gewoon bestand").arg(check.what)
                    : Words::tr("het is niet te bereiken (%1)").arg(check.what);
        m_state = State::Unlockable;
        return m_state;
    }

    m_lockFile = std::make_unique<QLockFile>(m_lockPath);
    // A game keeps its list for hours: only a holder that is gone makes a lock stale, never age.
    m_lockFile->setStaleLockTime(0);
    bool locked = m_lockFile->tryLock(0);
    if (!locked && m_lockFile->error() == QLockFile::LockFailedError) {
        qint64 pid = 0;
        QString host;
        QString program;
        const QFileInfo info(m_lockPath);
        if (!m_lockFile->getLockInfo(&pid, &host, &program)
            && info.lastModified().msecsTo(QDateTime::currentDateTime()) > kEmptyLockGraceMs
            && m_lockFile->removeStaleLockFile()) {
            locked = m_lockFile->tryLock(0);
        }
        if (!locked && m_lockFile->error() == QLockFile::LockFailedError) {
            m_holder.pid = pid;
            m_holder.program = program;
            if (!host.isEmpty() && host != QSysInfo::machineHostName())
                m_holder.host = host;
            m_holder.since = QFileInfo(m_lockPath).lastModified();
            m_lockFile.reset();
            m_state = State::HeldElsewhere;
            return m_state;
        }
    }

    QString lockFileWhy;
    if (!locked) {
        // QLockFile keeps the cause to itself; making the file once more tells it.
        const QByteArray path = QFile::encodeName(m_lockPath);
        const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        const int error = fd < 0 ? errno : 0;
        if (fd >= 0) {
            ::close(fd);
            ::unlink(path.constData());
        }
        lockFileWhy = Words::tr("de map %1 neemt geen slotbestand %2 aan (%3)")
                          .arg(native(QFileInfo(m_lockPath).absolutePath()),
                               QFileInfo(m_lockPath).fileName(),
                               error ? errnoText(error) : Words::tr("het kon niet worden geschreven"));
        m_lockFile.reset();
    }

    // A program that could make no lock file locks the score file itself, and one that could
    // looks whether such a lock is there, so that the two still meet. Only the first holds it:
    // it saves in place, so its file stays the same, where an atomic save would leave a held
    // lock on a file that is gone (and, on NFS, a ".nfs..." file beside the list).
    QString fileWhy;
    if (!lockScoreFileItself(!locked, fileWhy)) {
        if (m_state == State::HeldElsewhere) {
            m_lockFile.reset();
            return m_state;
        }
        if (!locked) {
            m_why = lockFileWhy + Words::tr(", en ") + fileWhy;
            m_cannotCreate = !QFileInfo::exists(m_scoreFile);
            m_state = State::Unlockable;
            return m_state;
        }
    }
    m_state = State::Locked;
    return m_state;
}

bool ScoreLock::lockScoreFileItself(bool hold, QString& why)
{
    const QByteArray path = QFile::encodeName(m_scoreFile);
    // Without blocking: a named pipe put there since the check must not hold the program.
    const int fd = ::open(path.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        why = errno == ENOENT ? Words::tr("er is nog geen scorebestand om te vergrendelen")
                              : Words::tr("het scorebestand gaat niet open (%1)").arg(errnoText(errno));
        return false;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        why = Words::tr("het scorebestand is geen gewoon bestand");
        return false;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        ::close(fd);
        if (error == EWOULDBLOCK) {
            m_state = State::HeldElsewhere;  // the holder is not known: such a lock names nobody
            return false;
        }
        why = Words::tr("het bestandssysteem vergrendelt het scorebestand niet (%1)").arg(errnoText(error));
        return false;
    }
    if (hold)
        m_fileLock = fd;
    else
        ::close(fd);  // closing the only descriptor of the lock releases it
    return true;
}

QString ScoreLock::heldText() const
{
    QString text = Words::tr("De topscorelijst %1 is in gebruik bij %2. Een lijst wordt door één "
                                                        "programma tegelijk bijgehouden: sluit dat eerst af.")
                       .arg(native(m_scoreFile), holderText(m_holder));
    if (!m_holder.host.isEmpty()) {
        text += Words::tr(" Een programma op een andere computer is van hier niet na "
                                                    "te gaan: is het gestopt, verwijder dan %1.")
                    .arg(native(m_lockPath));
    }
    return text;
}

QString ScoreLock::unlockableText() const
{
    QString text = Words::tr("De topscorelijst %1 is niet te vergrendelen: %2. Een tweede "
                                                        "spel op deze lijst wordt dan niet tegengehouden, en "
                                                        "de twee zouden elkaars scores overschrijven.")
                       .arg(native(m_scoreFile), m_why);
    if (m_cannotCreate)
        text += Words::tr(" De lijst kan daar ook niet worden aangemaakt: er wordt geen "
                                                    "score bewaard tot de map nieuwe bestanden aanneemt.");
    return text;
}

}  // namespace korvalo
