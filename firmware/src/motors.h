#pragma once

#include <stdbool.h>
#include <stdint.h>

// The two wheels on the motor driver. Each wheel: +1 forward, -1 backward, 0 still (coasting).
void motorsInit(void);
void motorsDrive(int8_t left, int8_t right);
void motorsStop(void);
bool motorsRunning(void);

// The wheels a drive value of "setv 31,2,N" asks for: N = 32 + motor code + 8 x direction code;
// motor code 1 drives only the right wheel, 2 only the left, 3 both, 4 stops; direction 2 is
// forward, 0 backward. False for a value no motor and direction code make.
bool wheelDriveFor(uint32_t driveValue, int8_t* left, int8_t* right);
