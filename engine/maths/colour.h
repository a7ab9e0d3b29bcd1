#pragma once

// Colour conversions with every component in 0..1; hues are in turns (0..1).

// h is wrapped into one turn; s and v are clamped to 0..1; s = 0 gives grey v.
void HsvToRgb(float h, float s, float v, float& r, float& g, float& b);
// v = max; s = (max - min) / max, 0 when max is 0; h from the sextant of the
// largest component, 0 when max = min. Inputs are not clamped.
void RgbToHsv(float r, float g, float b, float& h, float& s, float& v);
// h is wrapped into one turn; q = l (1 + s) for l <= 0.5, else l + s - l s;
// p = 2 l - q; q <= 0 gives black.
void HslToRgb(float h, float s, float l, float& r, float& g, float& b);

// The game's fixed RGBA colours.
// Table A: boost colours of the Kelto unit, for boost kinds 1 to 3 (kind 2 has none).
extern const float g_ColourTableA[3][4];
// Table B: bonus item colours by kind 0 to 3 (drone pick-up and one level element).
extern const float g_ColourTableB[4][4];
