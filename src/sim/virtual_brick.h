#pragma once

#include "common/steady_clock.h"
#include "link/brick_link.h"
#include "sim/course.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>

namespace korvalo {


// What each wheel does: +1 forward, -1 backward, 0 still.
struct WheelDrive {
    int left = 0;
    int right = 0;
    friend bool operator==(const WheelDrive&, const WheelDrive&) = default;
};

// The wheels a drive value asks for; nothing for a value that no motor and direction code make.
std::optional<WheelDrive> wheelDriveFor(int driveValue);

// A brick with its program, a two-wheeled robot and a course, all simulated in-process, standing in
// for the tower and the brick when none is connected. Deterministic given the calls and the time that
// passes between them: the simulation advances in fixed steps up to the clock's present at each call.
class VirtualBrick final : public BrickLink {
public:
    static constexpr double kWheelSpeed = 20.0;  // cm/s
    static constexpr double kWheelBase = 12.0;   // cm between the wheels
    static constexpr double kNoseOffset = 10.0;  // cm from the axle to the light sensor
    static constexpr std::chrono::milliseconds kStep{5};
    static constexpr std::chrono::milliseconds kFailSafe{300};
    static constexpr int kTrackReading = 62;
    static constexpr int kFloorReading = 16;
    static constexpr int kNoise = 3;  // readings vary by up to this much either way

    explicit VirtualBrick(std::shared_ptr<SteadyClock> clock = systemSteadyClock());

    void LocatePort(QString& portName) override;
    void OpenPort(QString portName) override;
    void ClosePort() override;
    int32_t QueryInfo(int selector) override;
    int32_t SendCommand(const QString& command, int32_t arg2, int32_t arg3,
                        const std::optional<QVariant>& extra = std::nullopt) override;
    void SetBrickKind(int16_t kind) override;
    void SetLinkValueA(int value) override;
    void SetLinkValueB(int value) override;

    // Brings the simulation up to the clock's present; every operation above does this first.
    void update();

    // Views as of the last operation or update().
    const Course& course() const { return m_course; }
    Pose pose() const { return m_pose; }
    QPointF nose() const;
    WheelDrive wheels() const { return m_wheels; }
    bool finished() const { return m_finished; }
    bool isOpen() const { return m_open; }

private:
    void step(double seconds);
    void drive(const QString& valueText);
    void checkLinkValue(const QString& which, int value);
    int32_t poll();
    void resetRun();
    int noise();

    std::shared_ptr<SteadyClock> m_clock;
    Course m_course;
    std::chrono::nanoseconds m_simTime{0};
    std::chrono::nanoseconds m_lastDrive{0};
    Pose m_pose = m_course.startPose();
    WheelDrive m_wheels;
    bool m_finished = false;
    bool m_open = false;
    uint32_t m_noiseState = 0x2545F491u;
};

}  // namespace korvalo
