#include "app/game.h"

#include "app/event_stand.h"
#include "link/brick_link.h"
#include "scores/score_file.h"
#include "scores/score_lock.h"
#include "scores/score_opening.h"

#include <QDir>

namespace korvalo {

Game::Game(GameServices services, QObject* parent)
    : QObject(parent),
      m_services(std::move(services)),
      m_session(std::make_unique<RunSession>(m_services.messages, m_keys, m_services.clock,
                                             m_services.scoreLocation, *m_services.steadyClock))
{
}

Game::~Game() = default;

void Game::load()
{
    openScores();
    m_session->useLink(createLink());
    LoadScores(m_session->scores(), m_services.scoreLocation);
    // A list the game cannot write is told now, not at the first finish.
    if (const QStringList notes = m_session->scoreKeeper().startupNotes(); !notes.isEmpty())
        m_services.messages.show(notes.join(QStringLiteral("\n\n")));
}

std::unique_ptr<BrickLink> Game::createLink()
{
    if (m_services.createBrickLink)
        return m_services.createBrickLink();
    return createBrickLink({}, m_services.publishFile,
                           [this](const VirtualBrick* made) { m_virtualBrick = made; },
                           m_services.brickSearch);
}

void Game::openScores()
{
    // A named pipe, a device or an oversized file, or a list another program holds, ends the
    // start-up before anything is written or opened. The lock lives beside the list, so a data
    // folder that no run has needed yet is made for it.
    const ScoreLocation& location = m_services.scoreLocation;
    ScoreOpening opening = openScoreFile(scoreFilePath(location), location.kind == ScoreLocation::Kind::DataFolder
                                                                      ? ScoreOpening::Folder::Make
                                                                      : ScoreOpening::Folder::AsItIs);
    opening.require();
    const bool locked = opening.locked();
    m_scoreLock = std::move(opening.lock);
    if (!locked) {
        // The game can still be played and saved; the operator has to know the risk.
        m_services.messages.show(m_scoreLock->unlockableText());
        return;
    }
    const SaveRecovery& recovery = *opening.recovery;
    QStringList notes;
    if (!recovery.restoredFrom.isEmpty()) {
        notes << tr("De laatste keer dat de topscores werden bewaard, is dat halverwege afgebroken. "
                    "De lijst is terug zoals hij daarvoor was; de score van de rit die toen werd "
                    "bewaard, kan ontbreken.");
        if (!recovery.interruptedCopy.isEmpty())
            notes << tr("Het half geschreven bestand staat in %1.")
                         .arg(QDir::toNativeSeparators(recovery.interruptedCopy));
    }
    notes += recovery.undecided;
    notes += recovery.problems;
    if (!notes.isEmpty())
        m_services.messages.show(notes.join(QStringLiteral("\n\n")));
}

bool Game::startEvent(const EventSettings& settings, QString* error)
{
    m_event = std::make_unique<EventStand>(*m_session);
    if (m_event->start(settings, error))
        return true;
    m_event.reset();
    return false;
}

}  // namespace korvalo
