#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <functional>

struct avr_t;

namespace korvalo::board {

// What the board drives, as its pins show it (a pin set as input reads low: the board has
// pull-downs on the driver's inputs).
struct Outputs {
    bool leftIn1 = false;
    bool leftIn2 = false;
    int leftDuty = 0;  // PWM duty of the enable pin, 0-255
    bool rightIn1 = false;
    bool rightIn2 = false;
    int rightDuty = 0;
    int toneHz = 0;    // the buzzer's square wave, 0 when silent
    bool led = false;
    bool operator==(const Outputs&) const = default;
};

// The open brick's board in simavr: an ATmega328P at 16 MHz running the firmware's .elf, its
// UART0 as a byte stream, its light sensor as a voltage on ADC0, its button on PD2.
// One instance per process (simavr's reset hook has no room for a context).
class SimulatedBoard {
public:
    SimulatedBoard();
    ~SimulatedBoard();
    SimulatedBoard(const SimulatedBoard&) = delete;
    SimulatedBoard& operator=(const SimulatedBoard&) = delete;

    bool load(const QString& elfPath, QString& error);

    // Runs until the simulated clock reaches the cycle; false once the core has stopped or crashed.
    bool runUntil(uint64_t cycle);
    // Cycles since power-on, across resets.
    uint64_t cycle() const;
    uint64_t microseconds() const { return cycle() / 16; }

    // Bytes for the UART's receiver, handed over as fast as its FIFO takes them.
    void send(QByteArrayView bytes);
    void setSensorMillivolts(int millivolts);
    void setButton(bool down);
    // Leaves the firmware stuck with interrupts off, as a fault would: only the watchdog helps.
    bool hang();
    // Resets the chip as a pulse on its reset pin does (registers cleared, RAM and EEPROM kept),
    // then holds the firmware off for holdCycles, as a boot loader that listens first: meanwhile
    // the core does not run, bytes sent to the board are lost, and it sends nothing.
    void reset(uint64_t holdCycles);
    // Still held after a reset.
    bool held() const { return cycle() < m_heldUntil; }

    std::function<void(uint8_t byte)> onByte;
    std::function<void(uint8_t byte)> onByteFed;
    // A change of the outputs and the simulated time it was made at.
    std::function<void(const Outputs& outputs, uint64_t microseconds)> onOutputs;
    std::function<void()> onReset;

private:
    static void resetHook(avr_t* avr);
    static SimulatedBoard* s_instance;

    void feed();
    void afterReset();
    void restoreInputs();
    void checkOutputs(uint64_t atCycle);
    Outputs readOutputs() const;

    avr_t* m_avr = nullptr;
    void (*m_chipReset)(avr_t*) = nullptr;
    uint64_t m_cycleBase = 0;
    uint64_t m_lastCycle = 0;
    uint64_t m_heldUntil = 0;
    uint32_t m_exitAddress = 0;
    QByteArray m_pending;
    bool m_receiverReady = true;
    int m_millivolts = 0;
    bool m_buttonDown = false;
    Outputs m_outputs;
    bool m_resetSeen = false;
    bool m_wasSleeping = false;
};

}  // namespace korvalo::board
