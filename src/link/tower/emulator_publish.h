#pragma once

#include <QString>

#include <optional>

namespace korvalo {

// Where a running brick emulator tells the game which pseudo-terminal it serves: the variable
// KORVALO_BRICK_PUBLISH when set (tests use their own), else a fixed per-user file.
QString emulatorPublishPath();

// The file holds the pty path and the emulator's process id, one a line. A file left behind by
// an emulator that died is not trusted: a recycled pty may belong to someone's terminal.
std::optional<QString> readPublishedPort(const QString& publishFile);

// Written whole or not at all, so the game never reads half a file.
bool writePublishedPort(const QString& publishFile, const QString& ptyPath, qint64 pid);

// True for a path that names a publish file rather than a device.
bool isPublishFile(const QString& path);

}  // namespace korvalo
