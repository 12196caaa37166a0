#pragma once

#include "common/error_record.h"
#include "link/brick_link.h"
#include "link/brick_vocabulary.h"
#include "link/wire/wire_protocol.h"

#include <QList>
#include <QMap>
#include <QString>

#include <optional>

namespace korvalo::emulator {

// What happens to the reply of one request.
enum class FaultKind { None, Delay, Drop, Corrupt, Unplug };

struct Planned {
    std::optional<ErrorRecord> failure;
    FaultKind fault = FaultKind::None;
    int ms = 0;  // the delay, or how long the pty stays closed
};

// The faults a script plans, each for the Nth call of a verb or of one command text.
class FaultPlan {
public:
    struct Rule {
        QString target;  // "INFO", "CMD", ... or a command text such as the poll
        bool isText = false;
        int nth = 0;
        Planned planned;
    };

    void add(const Rule& rule) { m_rules.append(rule); }
    // Counts the request and gives what the script fixed for this very call.
    Planned next(const wire::Request& request);

private:
    QList<Rule> m_rules;
    QMap<QString, int> m_verbCounts;
    QMap<QString, int> m_textCounts;
};

// The brick of a script: fixed kind and status, a sequence of poll values, every other request
// accepted.
class ScriptedBrick final : public BrickLink {
public:
    QMap<int, int32_t> info{{brick::kSelectorLinkStatus, brick::kStatusReady},
                            {brick::kSelectorBrickKind, brick::kFirstBrickKind}};
    // Each value with how many polls it answers; the last one is held.
    QList<QPair<int32_t, int>> polls;

    void LocatePort(QString& portName) override { portName = QStringLiteral("script"); }
    void OpenPort(QString) override {}
    void ClosePort() override {}
    int32_t QueryInfo(int selector) override;
    int32_t SendCommand(const QString& command, int32_t arg2, int32_t arg3,
                        const std::optional<QVariant>& extra = std::nullopt) override;
    void SetBrickKind(int16_t) override {}
    void SetLinkValueA(int) override {}
    void SetLinkValueB(int) override {}

private:
    int m_pollIndex = 0;
    int m_pollRepeat = 0;
};

struct Script {
    ScriptedBrick brick;
    FaultPlan faults;
};

// Parses the script format of docs/brick-emulator.md; on a bad line, error names it.
std::optional<Script> parseScript(const QString& text, QString& error);

}  // namespace korvalo::emulator
