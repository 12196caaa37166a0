#pragma once

#include <avr/pgmspace.h>
#include <stdint.h>

// Replies to the host, written straight to the serial ring with their checksum computed on the way.
// Notes and descriptions live in flash.
void replyOk(uint16_t seq, int32_t value, PGM_P note);
void replyError(uint16_t seq, uint32_t number, PGM_P description);
