#include "board/simulated_board.h"

#include <avr_adc.h>
#include <avr_ioport.h>
#include <avr_uart.h>
#include <sim_avr.h>
#include <sim_elf.h>
#include <sim_irq.h>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace korvalo::board {

namespace {

constexpr uint32_t kFrequency = 16000000;
// 1 ms: more than the firmware's longest stretch of work between two sleeps, bar an EEPROM write.
constexpr uint64_t kSettleCycles = 16000;

// Data-space addresses of the ATmega328P's registers the outputs are read from.
constexpr int kDdrB = 0x24, kPortB = 0x25, kDdrD = 0x2A, kPortD = 0x2B;
constexpr int kTccr0A = 0x44, kTccr0B = 0x45, kOcr0A = 0x47, kOcr0B = 0x48;
constexpr int kTccr1A = 0x80, kTccr1B = 0x81, kOcr1AL = 0x88, kOcr1AH = 0x89;

// simavr's own sleep waits out the firmware's sleeps on the wall clock; the host paces instead,
// so that it can serve the pty while the board sleeps.
void noSleep(avr_t*, avr_cycle_count_t) {}

// simavr logs to standard output, which is the board's event channel: its warnings and errors go
// to standard error, its chatter nowhere.
void logToStderr(avr_t*, const int level, const char* format, va_list arguments)
{
    if (level == LOG_ERROR || level == LOG_WARNING)
        std::vfprintf(stderr, format, arguments);
}

}  // namespace

SimulatedBoard* SimulatedBoard::s_instance = nullptr;

SimulatedBoard::SimulatedBoard()
{
    s_instance = this;
}

SimulatedBoard::~SimulatedBoard()
{
    if (m_avr) {
        avr_terminate(m_avr);
        // avr_terminate frees what the chip holds, not the chip: avr_make_mcu_by_name mallocs it.
        std::free(m_avr);
    }
    s_instance = nullptr;
}

bool SimulatedBoard::load(const QString& elfPath, QString& error)
{
    avr_global_logger_set(logToStderr);
    static elf_firmware_t firmware;
    std::memset(&firmware, 0, sizeof firmware);
    if (elf_read_firmware(elfPath.toLocal8Bit().constData(), &firmware) != 0) {
        error = QStringLiteral("cannot read the firmware %1").arg(elfPath);
        return false;
    }
    // Our .elf carries no simavr section: the chip and its clock are the board's.
    std::strcpy(firmware.mmcu, "atmega328p");
    firmware.frequency = kFrequency;
    for (uint32_t i = 0; i < firmware.symbolcount; ++i) {
        if (std::strcmp(firmware.symbol[i]->symbol, "_exit") == 0)
            m_exitAddress = firmware.symbol[i]->addr;
    }
    m_avr = avr_make_mcu_by_name(firmware.mmcu);
    if (!m_avr || avr_init(m_avr) != 0) {
        error = QStringLiteral("simavr has no atmega328p");
        return false;
    }
    avr_load_firmware(m_avr, &firmware);
    m_avr->frequency = kFrequency;
    // Without these the ADC warns and assumes 3.3 V.
    m_avr->vcc = m_avr->avcc = m_avr->aref = 5000;
    m_avr->sleep = noSleep;
    m_chipReset = m_avr->reset;
    m_avr->reset = resetHook;

    uint32_t flags = 0;
    avr_ioctl(m_avr, AVR_IOCTL_UART_GET_FLAGS('0'), &flags);
    flags &= ~uint32_t(AVR_UART_FLAG_STDIO | AVR_UART_FLAG_POLL_SLEEP);
    avr_ioctl(m_avr, AVR_IOCTL_UART_SET_FLAGS('0'), &flags);

    avr_irq_register_notify(
        avr_io_getirq(m_avr, AVR_IOCTL_UART_GETIRQ('0'), UART_IRQ_OUTPUT),
        [](avr_irq_t*, uint32_t value, void* param) {
            auto* board = static_cast<SimulatedBoard*>(param);
            if (board->onByte)
                board->onByte(uint8_t(value));
        },
        this);
    // The receiver's FIFO says when it has room (XON) and when it is full (XOFF).
    avr_irq_register_notify(
        avr_io_getirq(m_avr, AVR_IOCTL_UART_GETIRQ('0'), UART_IRQ_OUT_XON),
        [](avr_irq_t*, uint32_t, void* param) { static_cast<SimulatedBoard*>(param)->m_receiverReady = true; },
        this);
    avr_irq_register_notify(
        avr_io_getirq(m_avr, AVR_IOCTL_UART_GETIRQ('0'), UART_IRQ_OUT_XOFF),
        [](avr_irq_t*, uint32_t, void* param) { static_cast<SimulatedBoard*>(param)->m_receiverReady = false; },
        this);
    restoreInputs();
    m_outputs = readOutputs();
    return true;
}

void SimulatedBoard::resetHook(avr_t* avr)
{
    SimulatedBoard* board = s_instance;
    if (!board)
        return;
    if (board->m_chipReset)
        board->m_chipReset(avr);
    board->m_resetSeen = true;
}

void SimulatedBoard::restoreInputs()
{
    // An IRQ passes on only a change, and a reset clears the registers behind it: raise each
    // input away from its value and back, so the chip sees it whatever it had before.
    auto force = [](avr_irq_t* irq, uint32_t value) {
        avr_raise_irq(irq, value + 1);
        avr_raise_irq(irq, value);
    };
    force(avr_io_getirq(m_avr, AVR_IOCTL_ADC_GETIRQ, ADC_IRQ_ADC0), uint32_t(m_millivolts));
    // The button pulls PD2 to ground; released, the pull-up holds it high.
    force(avr_io_getirq(m_avr, AVR_IOCTL_IOPORT_GETIRQ('D'), 2), m_buttonDown ? 0 : 1);
}

uint64_t SimulatedBoard::cycle() const
{
    return m_cycleBase + (m_avr ? m_avr->cycle : 0);
}

bool SimulatedBoard::runUntil(uint64_t target)
{
    if (held()) {
        // The core stays in reset; the time passes.
        m_cycleBase += std::min(target, m_heldUntil) - cycle();
        if (held())
            return true;
    }
    // Past the target until the firmware sleeps (within a bound, for a firmware that never does):
    // it sets a wheel pin by pin and a 16-bit compare register byte by byte, and only at its
    // sleep is every output it meant to change changed.
    const uint64_t limit = target + kSettleCycles;
    while (cycle() < target || (m_avr->state == cpu_Running && cycle() < limit)) {
        feed();
        const uint64_t before = cycle();
        const int state = avr_run(m_avr);
        if (state == cpu_Done || state == cpu_Crashed)
            return false;
        if (m_avr->cycle < m_lastCycle)
            m_cycleBase += m_lastCycle;  // a reset starts the core's count again
        m_lastCycle = m_avr->cycle;
        if (m_resetSeen)
            afterReset();
        // The firmware's changes are whole when it goes to sleep, and they were made by the time
        // its sleep instruction ran; the call that runs it also sleeps on to the next timer event,
        // so the time is taken from before the call.
        const bool sleeping = m_avr->state == cpu_Sleeping;
        if (sleeping && !m_wasSleeping)
            checkOutputs(before);
        m_wasSleeping = sleeping;
    }
    if (!m_wasSleeping)
        checkOutputs(cycle());  // a firmware that does not sleep (a hung one) is looked at all the same
    return true;
}

void SimulatedBoard::afterReset()
{
    m_resetSeen = false;
    m_receiverReady = true;
    restoreInputs();
    if (onReset)
        onReset();
}

void SimulatedBoard::reset(uint64_t holdCycles)
{
    const uint64_t now = cycle();
    avr_reset(m_avr);
    // The core counts its cycles from the reset again.
    m_cycleBase = now - m_avr->cycle;
    m_lastCycle = m_avr->cycle;
    m_avr->state = cpu_Running;
    m_wasSleeping = false;
    m_pending.clear();
    m_heldUntil = now + holdCycles;
    afterReset();
    // The pins are inputs now: the driver's pull-downs hold the motors off.
    checkOutputs(now);
}

void SimulatedBoard::checkOutputs(uint64_t atCycle)
{
    const Outputs now = readOutputs();
    if (!(now == m_outputs)) {
        m_outputs = now;
        if (onOutputs)
            onOutputs(now, atCycle / 16);
    }
}

void SimulatedBoard::feed()
{
    qsizetype fed = 0;
    avr_irq_t* input = avr_io_getirq(m_avr, AVR_IOCTL_UART_GETIRQ('0'), UART_IRQ_INPUT);
    // XOFF can come in the middle of a feed: look again before every byte.
    while (m_receiverReady && fed < m_pending.size()) {
        const auto byte = uint8_t(m_pending[fed++]);
        avr_raise_irq(input, byte);
        if (onByteFed)
            onByteFed(byte);
    }
    m_pending.remove(0, fed);
}

void SimulatedBoard::send(QByteArrayView bytes)
{
    if (held())
        return;
    m_pending.append(bytes);
}

void SimulatedBoard::setSensorMillivolts(int millivolts)
{
    m_millivolts = millivolts;
    restoreInputs();
}

void SimulatedBoard::setButton(bool down)
{
    m_buttonDown = down;
    restoreInputs();
}

bool SimulatedBoard::hang()
{
    if (!m_exitAddress)
        return false;
    // _exit: "cli" then a jump to itself, forever.
    m_avr->pc = m_exitAddress;
    m_avr->state = cpu_Running;
    return true;
}

Outputs SimulatedBoard::readOutputs() const
{
    const uint8_t* data = m_avr->data;
    auto level = [&](int ddr, int port, int bit) {
        return (data[ddr] & (1 << bit)) && (data[port] & (1 << bit));
    };
    // A PWM pin connected to its running timer shows the compare value as duty; otherwise it is
    // plain high or low.
    auto duty = [&](int bit, uint8_t compareEnable, int ocr) {
        const bool connected = (data[kTccr0A] & compareEnable) && (data[kTccr0B] & 0x07)
                               && (data[kDdrD] & (1 << bit));
        if (connected)
            return int(data[ocr]);
        return level(kDdrD, kPortD, bit) ? 255 : 0;
    };
    Outputs out;
    out.leftIn1 = level(kDdrD, kPortD, 7);
    out.leftIn2 = level(kDdrB, kPortB, 0);
    out.leftDuty = duty(6, 0x80, kOcr0A);
    out.rightIn1 = level(kDdrD, kPortD, 4);
    out.rightIn2 = level(kDdrD, kPortD, 3);
    out.rightDuty = duty(5, 0x20, kOcr0B);
    out.led = level(kDdrB, kPortB, 5);
    static const int prescalers[8] = {0, 1, 8, 64, 256, 1024, 0, 0};
    const int prescaler = prescalers[data[kTccr1B] & 0x07];
    const bool toggling = (data[kTccr1A] & 0xC0) == 0x40 && (data[kDdrB] & (1 << 1));
    if (toggling && prescaler) {
        const int top = data[kOcr1AL] | data[kOcr1AH] << 8;
        out.toneHz = int(std::lround(double(kFrequency) / (2.0 * prescaler * (top + 1))));
    }
    return out;
}

}  // namespace korvalo::board
