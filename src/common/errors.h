#pragma once

#include <cstdint>

// Every error number of our own, one range per part of the program (docs/errors.md). A failure
// passed on from elsewhere keeps the number it came with.
namespace korvalo::errors {

constexpr int32_t number(uint32_t bits)
{
    return static_cast<int32_t>(bits);
}

// Virtual brick
constexpr int32_t kNoSuchPort = number(0x80040101u);
constexpr int32_t kPortNotOpen = number(0x80040102u);
constexpr int32_t kUnknownSelector = number(0x80040103u);
constexpr int32_t kUnsupportedKind = number(0x80040104u);
constexpr int32_t kLinkValueOutOfRange = number(0x80040105u);
constexpr int32_t kUnknownCommand = number(0x80040106u);
constexpr int32_t kMalformedCommand = number(0x80040107u);
constexpr int32_t kBadDriveValue = number(0x80040108u);

// Tower link, and the brick side of the line protocol
constexpr int32_t kTowerNoReply = number(0x80040201u);
constexpr int32_t kTowerLinkDown = number(0x80040202u);
constexpr int32_t kTowerCorruptReply = number(0x80040203u);
constexpr int32_t kTowerCannotOpen = number(0x80040204u);
constexpr int32_t kTowerPortGone = number(0x80040205u);
constexpr int32_t kTowerNotABrick = number(0x80040206u);
constexpr int32_t kTowerNotOpen = number(0x80040207u);
constexpr int32_t kTowerUnsendable = number(0x80040208u);
constexpr int32_t kDriveSuperseded = number(0x80040209u);
constexpr int32_t kBadArgument = number(0x8004020Au);
constexpr int32_t kTowerNoneFound = number(0x8004020Cu);
constexpr int32_t kScriptNoAnswer = number(0x80040210u);

// Brick check
constexpr int32_t kUnknownBrickKind = number(0x80040301u);

// Score file
constexpr int32_t kScoreFileUnreadable = number(0x80040401u);
constexpr int32_t kScoreFolderUnreadable = number(0x80040402u);
constexpr int32_t kScoreListInUse = number(0x80040403u);
constexpr int32_t kScoreFileNotAList = number(0x80040404u);
constexpr int32_t kScoreFileTooLarge = number(0x80040405u);
constexpr int32_t kScoreFileUnsaved = number(0x80040410u);

// Open brick firmware (firmware/src/brick.c answers these, and the brick-side numbers above)
constexpr int32_t kCalibrationRefused = number(0x80040601u);

}  // namespace korvalo::errors
