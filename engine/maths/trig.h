#pragma once

// Cosine read from the 80,000-entry table g_CosTable (loaded from "mt.bin"):
// entry trunc(angle x 80000 / 2 pi) modulo 80,000. Quantised to 80,000 steps
// per turn but identical on every machine. The table must be loaded.
float FastCos(float angle);
