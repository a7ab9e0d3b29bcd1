#pragma once
#include <SDL.h>
#include <vector>

#include "platform/window/window.h"

// Turns one SDL event into the window messages it stands for (none, one or
// two). target is the window the event belongs to (null when it belongs to
// no window of ours); quit events carry no window.
void TranslateSdlEvent(const SDL_Event& event, OsWindow* target, std::vector<OsMessage>& out);

// The character a key press makes when no text event carries it, or 0:
// BACKSPACE 8 (127 with CTRL), TAB 9, ENTER 13, ESC 27.
uint8_t KeyPressCharacter(uint32_t scancode, uint32_t modifiers);

// Appends one character message per Latin-1 character of UTF-8 text; other
// characters, broken or overlong sequences and control codes are dropped.
void AppendTextCharacters(const char* utf8, OsWindow* target, std::vector<OsMessage>& out);
