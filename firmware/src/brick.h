#pragma once

#include "line_reader.h"

#include <stdint.h>

// The brick's side of the protocol: what each request does and its one reply.
void brickInit(void);
// The banner a brick sends once as it starts: the greeting's reply under sequence number 0, which
// no request uses, so a host that waits for the board may greet it at once.
void brickAnnounce(void);
// A line as the reader ended it. For a drive command with further complete lines already
// waiting, the drive is held until the next line shows whether it was superseded.
void brickLine(LineResult result, const Request* request);
// The brick's own timing, every millisecond: the fail-safe, the sensor, the buzzer, the button.
void brickTick(uint32_t now);
