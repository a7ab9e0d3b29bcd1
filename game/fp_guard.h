#pragma once

// The floating-point mode that every float computation of the game relies on
// (lockstep play needs the same results on every machine): 24-bit precision
// and rounding to nearest.
void SetFloatingPointMode();
// Run at the start of each main-loop pass: a mode changed by a library call
// is put back and logged ("Bad thing 1" for precision, "Bad thing 2" for
// rounding), each time it is found.
void GuardFloatingPointMode();
