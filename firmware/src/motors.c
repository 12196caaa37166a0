#include "motors.h"

#include "board.h"

static bool s_running;

void motorsInit(void)
{
    LEFT_IN1_DDR |= _BV(LEFT_IN1_BIT);
    LEFT_IN2_DDR |= _BV(LEFT_IN2_BIT);
    RIGHT_IN1_DDR |= _BV(RIGHT_IN1_BIT);
    RIGHT_IN2_DDR |= _BV(RIGHT_IN2_BIT);
    DDRD |= _BV(PD6) | _BV(PD5);
    // Timer 0, fast PWM, clk/64: about 977 Hz, which both common driver chips take.
    TCCR0A = _BV(WGM01) | _BV(WGM00);
    TCCR0B = _BV(CS01) | _BV(CS00);
    motorsStop();
}

static void setPin(volatile uint8_t* port, uint8_t bit, bool high)
{
    if (high)
        *port |= _BV(bit);
    else
        *port &= (uint8_t)~_BV(bit);
}

// In fast PWM a compare value of 0 still gives a short pulse: a still wheel has its output
// disconnected from the timer and held low instead.
static void setLeft(int8_t sense)
{
    setPin(&LEFT_IN1_PORT, LEFT_IN1_BIT, sense > 0);
    setPin(&LEFT_IN2_PORT, LEFT_IN2_BIT, sense < 0);
    if (sense != 0) {
        OCR0A = MOTOR_DUTY;
        TCCR0A |= _BV(COM0A1);
    } else {
        TCCR0A &= (uint8_t)~_BV(COM0A1);
        PORTD &= (uint8_t)~_BV(PD6);
    }
}

static void setRight(int8_t sense)
{
    setPin(&RIGHT_IN1_PORT, RIGHT_IN1_BIT, sense > 0);
    setPin(&RIGHT_IN2_PORT, RIGHT_IN2_BIT, sense < 0);
    if (sense != 0) {
        OCR0B = MOTOR_DUTY;
        TCCR0A |= _BV(COM0B1);
    } else {
        TCCR0A &= (uint8_t)~_BV(COM0B1);
        PORTD &= (uint8_t)~_BV(PD5);
    }
}

void motorsDrive(int8_t left, int8_t right)
{
    setLeft(left);
    setRight(right);
    s_running = left != 0 || right != 0;
}

void motorsStop(void)
{
    motorsDrive(0, 0);
}

bool motorsRunning(void)
{
    return s_running;
}

bool wheelDriveFor(uint32_t driveValue, int8_t* left, int8_t* right)
{
    if (driveValue < 32)
        return false;
    const uint32_t code = driveValue - 32;
    const uint8_t motor = code % 8;
    const uint32_t direction = code / 8;
    if (motor < 1 || motor > 4 || (direction != 0 && direction != 2))
        return false;
    const int8_t sense = direction == 2 ? 1 : -1;
    switch (motor) {
    case 1:  // only the right wheel: the robot swings to the left
        *left = 0;
        *right = sense;
        break;
    case 2:
        *left = sense;
        *right = 0;
        break;
    case 3:
        *left = sense;
        *right = sense;
        break;
    default:
        *left = 0;
        *right = 0;
        break;
    }
    return true;
}
