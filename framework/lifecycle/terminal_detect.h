// Does the caller's terminal understand ANSI? It is asked for its cursor position.
#pragma once

#include <cstdint>

void DetectTerminal();
// 1: the caller's pending input; 2: the local keyboard's; anything else: both.
void FlushInput(std::int16_t which);
