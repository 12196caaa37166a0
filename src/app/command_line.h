#pragma once

#include "common/language.h"

#include <QString>
#include <QStringList>

namespace korvalo {

// What the game's command line asks for.
struct CommandLine {
    enum class Action { Play, Help, Version, Fail };
    Action action = Action::Play;
    QString scoresFile;        // --scores: the list's file; empty for the usual place
    QString brickPublishFile;  // --brick-publish: where the emulator publishes; empty for the usual place
    QString brickPort;         // --brick-port: a serial port to look for the brick on first
    bool fullscreen = false;   // --fullscreen: the track window takes its whole screen
    Language language = Language::Dutch;  // --language: the game's own texts (never the fixed ones)
    // --event, --event-name, --stand: the event store, this stand's event and its name; empty
    // when not given (the settings file, then the defaults, fill them in: see event_stand.h).
    QString eventConnection;
    QString eventName;
    QString stand;
    QString error;             // for Fail: what was wrong, for the usage message
};

// Reads the arguments (the program's name first). Needs no application object, so that --help,
// --version and a wrong option are answered before any display is opened; Qt's own options
// (-platform, -style, ...) are let through for QApplication, which takes them out itself.
CommandLine parseCommandLine(const QStringList& arguments);

// The options and what they do, as --help prints them. Needs the application object (for the
// program's name).
QString commandLineHelp();

// The exit status for a wrong option.
constexpr int kUsageExitCode = 2;

}  // namespace korvalo
