#pragma once

#include <stdbool.h>
#include <stdint.h>

// UART0 at 115200 8N1, interrupt-driven both ways.
//
// Received bytes wait in a small ring. A byte the UART garbled (framing error, overrun) is
// replaced by SERIAL_DAMAGED. When a byte does not fit, the rest of its line is dropped up to its
// LF, and the line ends with SERIAL_DAMAGED and an LF as soon as the ring has room for both, so
// the line reader rejects that line whole and never sees a line with a hole in it.
#define SERIAL_DAMAGED 0x01

void serialInit(void);
bool serialAvailable(void);
uint8_t serialRead(void);
// Complete lines (LF received) waiting in the ring.
uint8_t serialLinesWaiting(void);
// Waits while the send ring is full.
void serialWrite(uint8_t byte);
