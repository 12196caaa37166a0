#pragma once

#include <QString>

namespace korvalo {

// Where the top-score list lives: a folder it is looked for in without regard to case (and
// created in as "Topscore.txt"), or one file named exactly.
struct ScoreLocation {
    enum class Kind {
        ProgramFolder,  // beside the program: a build tree, a USB stick
        DataFolder,     // the user's data folder, for an installed program
        NamedFile,      // named on the command line
    };
    Kind kind = Kind::ProgramFolder;
    QString path;  // the folder, or for NamedFile the file

    static ScoreLocation inFolder(QString folder, Kind kind = Kind::ProgramFolder)
    {
        return ScoreLocation{kind, std::move(folder)};
    }
    static ScoreLocation namedFile(QString file) { return ScoreLocation{Kind::NamedFile, std::move(file)}; }
};

// The rule the game and the operator's tools share: a named file wins; otherwise the list stays
// beside the program while that folder can be written, unless it is the folder programs are
// installed to (root can write there, but a list in /usr/bin belongs to nobody); otherwise it
// lives in the user's data folder.
ScoreLocation chooseScoreLocation(const QString& namedFile, const QString& programFolder,
                                  const QString& dataFolder, const QString& installedProgramFolder);

// The game's own folder in the user's data folder (~/.local/share/Korvalo), the same for the game
// and the operator's tools whatever their program names: a list kept there, copies and backups.
QString gameDataFolder();

// A folder of gameDataFolder() ("rescue", "backups", "copies"); empty when there is no data folder.
QString gameDataFolder(const QString& sub);

// A name for the list at path among the files the game keeps for many lists in one folder: its
// file name without suffix and a hash of the path it resolves to ("Topscore-3fa1b2c4d5e6f708").
QString listKey(const QString& path);

// The rule applied to this program: its folder, gameDataFolder() and the folder the build installs programs to. A relative
// named file is taken from the current folder. Needs the application object.
ScoreLocation scoreLocation(const QString& namedFile = {});

// The file the list is read from, or the "Topscore.txt" the first save creates. Never throws: a
// folder that cannot be listed gives the name a save would create.
QString scoreFilePath(const ScoreLocation& location);

// Where the list is and why, in a sentence or two for --help and the about text.
QString describeScoreLocation(const ScoreLocation& location);

}  // namespace korvalo
