#pragma once

#include "score_command.h"

#include <QString>
#include <QStringList>

namespace korvalo {

struct CommandLine;

// korvalo-scores new-event, backups and merge: the list as a whole, its copies and backups, and
// the lists of several stands made one.
class ListKeeping : public ScoreCommand {
public:
    ListKeeping(QIODevice& out, QIODevice& err);

    int newEvent(const CommandLine& line);
    int backups(const CommandLine& line);
    int merge(const CommandLine& line);

private:
    int newEventAt(const QString& path);
    int backupsOf(const QString& path);
    int mergeLists(const QStringList& files, const QStringList& stands, const QString& output,
                   const QString& into);
};

}  // namespace korvalo
