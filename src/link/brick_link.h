#pragma once

#include <QString>
#include <QVariant>

#include <cstdint>
#include <optional>

namespace korvalo {

// The component through which the game reaches the brick. Every call is synchronous on the GUI
// thread and bounded by a short timeout; every failure throws Failure with the error record.
class BrickLink {
public:
    virtual ~BrickLink() = default;

    // Leaves the name of the port to use in portName.
    virtual void LocatePort(QString& portName) = 0;
    virtual void OpenPort(QString portName) = 0;
    virtual void ClosePort() = 0;
    // The selectors and codes are named in link/brick_vocabulary.h.
    virtual int32_t QueryInfo(int selector) = 0;
    // extra is absent for every command but the poll, which passes an empty QVariant.
    virtual int32_t SendCommand(const QString& command, int32_t arg2, int32_t arg3,
                                const std::optional<QVariant>& extra = std::nullopt) = 0;
    virtual void SetBrickKind(int16_t kind) = 0;
    virtual void SetLinkValueA(int value) = 0;
    virtual void SetLinkValueB(int value) = 0;
};

// The failure of a call made while no port is open.
[[noreturn]] void failNotOpen();

}  // namespace korvalo
