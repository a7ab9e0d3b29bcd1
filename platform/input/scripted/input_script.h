#pragma once
#include <cstdint>
#include <string>
#include <vector>

// The recorded-input file that drives the scripted back-end in headless runs.
//
// A UTF-8 text file. Blank lines and everything from a '#' outside quotes to
// the end of the line are ignored. The first line left must be
//     kelto-input 1
// and each line after it is "FRAME COMMAND ARGUMENTS": FRAME is the number of
// the input poll it applies at (0 = the first poll), never smaller than the
// frame of the line before. With the header
//     kelto-input 1 play
// FRAME counts frames of play instead: the line applies at the first poll
// after that many frames of play ran, so the same frame of play reads it
// however many passes stalled, paused or loaded in between. In either kind,
// FRAME may be written "+N" instead: the line applies N input polls after
// the line before it applied (the first line counts from poll 0), whatever
// the frames of play; so input goes on into the menus once play has ended
// and no more frames of play pass. A plain FRAME after such a line still
// waits for the lines before it. Commands:
//     key CODE down|up              engine key code 1..255 (ENTER 28, LEFT 203, ...)
//     button B down|up              mouse button 0..7 (0 left, 1 right, 2 middle)
//     mouse DX DY                   relative motion read at that poll
//     pointer X Y                   the cursor placed at X, Y of the GUI scale (x right,
//                                   y up, 0 0 the middle; clamped to the screen as
//                                   the cursor is) and shown
//     wheel COUNTS                  120 per notch, away from the user positive
//     char CODE                     one character, 1..255 (8 backspace, 127 word backspace)
//     text "TEXT"                   its characters, which must be Latin-1; \" and \\ escape
//     focus 1|0                     the window gains or loses the focus
//     pad attach "NAME" ["PRODUCT"] a pad is plugged in; pads are numbered 0, 1, ...
//                                   in the order of their attach lines
//     pad N detach
//     pad N button B down|up        pad button 0..127 (0 A, 1 B, 2 X, 3 Y, 4 LB, 5 RB, ...)
//     pad N axis x|y|z|rx|ry|rz V   -1000..1000; z: left trigger positive, right negative
//     pad N hat ANGLE               hundredths of a degree clockwise from up, 0..35999; -1 centred
// Held keys and buttons, axes and hats keep their value until a later line changes them.
// A key or button (a pad's too) pressed and released on one poll reads as
// down in that poll and up in the next.
// Characters are typed one a poll, as a person types: those of a text, and
// char lines that meet on one poll, follow each other on the next polls.

// Largest recorded-input file read (about a million lines).
constexpr size_t kInputScriptMaxBytes = 16u << 20;
// Largest pointer coordinate taken; the cursor's own clamp does the rest.
constexpr int32_t kInputScriptMaxPointer = 100000;
// Longest wait of a "+N" line, in polls (hours of a paced run).
constexpr int32_t kInputScriptMaxWait = 1000000;

enum class InputScriptOp : uint8_t {
    Key,        // a = code, b = 1 down / 0 up
    Button,     // a = mouse button, b = down
    Mouse,      // a = dx, b = dy
    Pointer,    // a = x, b = y on the GUI scale
    Wheel,      // a = counts
    Char,       // a = character
    Focus,      // a = 1 gained / 0 lost
    PadAttach,  // a = script pad number; its names are names[2a] and names[2a + 1]
    PadDetach,  // a = script pad number
    PadButton,  // a = script pad number, b = button, c = down
    PadAxis,    // a = script pad number, b = axis (0 x, 1 y, 2 z, 3 rx, 4 ry, 5 rz), c = value
    PadHat,     // a = script pad number, b = angle
};

struct InputScriptEvent {
    int32_t frame;      // poll number it applies at; with relative, polls after the line before applied
    InputScriptOp op;
    int32_t a;          // see InputScriptOp
    int32_t b;
    int32_t c;
    bool relative;      // written "+N"
};

struct InputScript {
    std::vector<InputScriptEvent> events;   // in frame order
    std::vector<std::string> padNames;      // instance and product name of each attached pad, in pairs
    bool playFrames = false;                // FRAME counts frames of play, not polls
};

// Answers false with "line N: reason" in error when the text is not a valid
// script; the script is then left empty.
bool ParseInputScript(const std::string& text, InputScript& script, std::string& error);
