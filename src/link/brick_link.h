#pragma once

#include "common/error_record.h"

#include <QString>
#include <QVariant>

#include <cstdint>
#include <functional>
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

    // What the link has to tell that no call reported: why a port was passed over while locating
    // the brick, a link that is down while nothing calls it, bytes the brick sent unasked. Empty
    // when all is well. The status box shows it under its own line, and other windows may too.
    virtual QString linkNotice() const { return {}; }

    // A change of the link's state while the game was not calling it: down with the failure that
    // took it, or up again with the link status code that now holds.
    struct LinkChange {
        std::optional<ErrorRecord> failure;
        int32_t status = 0;
    };
    // Called on the GUI thread whenever linkNotice() changes (change empty) or the link's state
    // changes by itself. The handler only shows: it must not call the link.
    using NoticeHandler = std::function<void(const std::optional<LinkChange>& change)>;
    virtual void setNoticeHandler(NoticeHandler handler) { (void)handler; }

    // Called on the GUI thread when a port appears that may be a brick (a board plugged in, an
    // emulator started): the caller may search again. Links that cannot tell never call it.
    using ArrivalHandler = std::function<void()>;
    virtual void setArrivalHandler(ArrivalHandler handler) { (void)handler; }
};

// The failure of a call made while no port is open.
[[noreturn]] void failNotOpen();

}  // namespace korvalo
