#pragma once

#include <stdint.h>

// Milliseconds since power-on, from timer 2; its interrupt also wakes the main loop every
// millisecond.
void clockInit(void);
uint32_t clockMillis(void);
