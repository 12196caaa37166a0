#pragma once

#include "link/brick_link.h"
#include "common/error_record.h"

#include <QMap>
#include <QQueue>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace korvalo::test {

// A brick link scripted per call that records every call, with its arguments, in order.
// A recorded call reads like "SendCommand(setv 31,2,36, 2, 0)" or "QueryInfo(6)"; the fourth
// argument of SendCommand shows as ", <empty>" when an empty value was passed.
class FakeBrickLink : public BrickLink {
public:
    struct Answer {
        int32_t value = 0;
        std::optional<ErrorRecord> failure;
        QString portName;  // what LocatePort leaves in the port name
    };

    // Queue an answer for the next call of an operation (key: "LocatePort", "QueryInfo(3)",
    // "SendCommand(poll 0,21)", "SetLinkValueA", ...). The most specific queue is used first;
    // without a queued answer, the default for that key applies, then 0 and success.
    void answer(const QString& key, int32_t value);
    void fail(const QString& key, int32_t number, const QString& description,
              const QString& helpFile = {});
    void setDefault(const QString& key, int32_t value);
    void setPortName(const QString& name) { m_portName = name; }

    // Puts a new fake in the slot (the game state's link, say) and gives it to the test.
    static FakeBrickLink* install(std::unique_ptr<BrickLink>& slot)
    {
        auto fake = std::make_unique<FakeBrickLink>();
        FakeBrickLink* raw = fake.get();
        slot = std::move(fake);
        return raw;
    }

    QStringList calls;
    // Where set, every call is recorded there too: a record that outlives the fake.
    QStringList* alsoRecordIn = nullptr;
    // Called after each call is recorded (a test can, for example, open a modal box there).
    std::function<void(const QString& call)> onCall;

    void LocatePort(QString& portName) override;
    void OpenPort(QString portName) override;
    void ClosePort() override;
    int32_t QueryInfo(int selector) override;
    int32_t SendCommand(const QString& command, int32_t arg2, int32_t arg3,
                        const std::optional<QVariant>& extra) override;
    void SetBrickKind(int16_t kind) override;
    void SetLinkValueA(int value) override;
    void SetLinkValueB(int value) override;
    QString linkNotice() const override { return notice; }
    void setNoticeHandler(NoticeHandler handler) override { noticeHandler = std::move(handler); }

    // What linkNotice() gives, and the handler the link was given, for a test to call.
    QString notice;
    NoticeHandler noticeHandler;

private:
    int32_t take(const QString& call, const QString& name, const QString& specific);

    QMap<QString, QQueue<Answer>> m_queues;
    QMap<QString, int32_t> m_defaults;
    QString m_portName = QStringLiteral("COM-FAKE");
};

}  // namespace korvalo::test
