// The board: an ATmega328P at 16 MHz with a USB serial chip on UART0, a two-channel motor driver,
// one analog light sensor, a passive buzzer and a calibration button (docs/build-a-brick.md).
#pragma once

#include <avr/io.h>

// Left motor: PWM on OC0A (PD6, "D6"), direction on PD7 ("D7") and PB0 ("D8").
// Right motor: PWM on OC0B (PD5, "D5"), direction on PD4 ("D4") and PD3 ("D3").
// A wheel turns forward with IN1 high and IN2 low, backward the other way round; both low coasts.
#define LEFT_IN1_PORT PORTD
#define LEFT_IN1_DDR DDRD
#define LEFT_IN1_BIT PD7
#define LEFT_IN2_PORT PORTB
#define LEFT_IN2_DDR DDRB
#define LEFT_IN2_BIT PB0
#define RIGHT_IN1_PORT PORTD
#define RIGHT_IN1_DDR DDRD
#define RIGHT_IN1_BIT PD4
#define RIGHT_IN2_PORT PORTD
#define RIGHT_IN2_DDR DDRD
#define RIGHT_IN2_BIT PD3

// Buzzer on OC1A (PB1, "D9"): timer 1 toggles it at the tone's frequency.
// Calibration button from PD2 ("D2") to ground, internal pull-up.
// Light sensor on ADC0 (PC0, "A0"), referred to AVcc.
// Status LED on PB5 ("D13"): lit while the finish has been seen.

#define SERIAL_BAUD 115200UL

// The run's figures.
#define MOTOR_DUTY 200            // PWM duty of a driven wheel, of 255
#define FAIL_SAFE_MS 300          // motors stop when no drive command came for this long
#define SAMPLE_MS 5               // light sensor sampling period
#define FINISH_PERCENT 80         // a reading at least this high is the finish tape ...
#define FINISH_SAMPLES 4          // ... when seen in this many samples in a row
#define DARK_PERCENT 20           // what the calibrated dark level reads
#define LIGHT_PERCENT 60          // what the calibrated light level reads
#define CALIBRATION_MIN_SPAN 40   // ADC steps the light and dark levels must lie apart, either way
