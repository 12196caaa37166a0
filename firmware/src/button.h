#pragma once

#include <stdbool.h>
#include <stdint.h>

// The calibration button, debounced: true once for each press.
void buttonInit(void);
bool buttonPressed(uint32_t now);
