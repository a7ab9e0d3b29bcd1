#pragma once
#include <cstdint>

class CGraphicObject;

// What the menus need of the bitmap font, its text labels and the sounds.
// The engine's font and sounds reach the menus through these three, which
// keeps the toolkit testable with stand-ins that measure and record.

// One line of text drawn by a font, shown by one graphic object.
class IMenuLabel {
public:
    virtual ~IMenuLabel() = default;
    // Lays the text out; nothing is rebuilt when every value equals the last
    // one. alignment is the font's: 0 the text starts at the object's
    // position, 1 is centred on it, 2 ends at it; vertically the text is
    // centred on it. colour is red, green, blue, alpha. caret: index of the
    // character the caret stands under; -1 none.
    virtual void SetText(const char* text, float size, const float colour[4], uint32_t alignment, int32_t caret) = 0;
    // The object showing the text; the menus place it, order it, fade and scale it.
    virtual CGraphicObject* GetObject() = 0;
};

class IMenuFont {
public:
    virtual ~IMenuFont() = default;
    // Width of the text at the size, in GUI units; 0 for an empty text.
    virtual float MeasureText(const char* text, float size) = 0;
    // A new label of this font, which the caller deletes; null when none can be made.
    virtual IMenuLabel* CreateLabel() = 0;
};

class IMenuSound {
public:
    virtual ~IMenuSound() = default;
    // Plays the sound once, centred, at the volume (0..1).
    virtual void Play(float volume) = 0;
};
