#pragma once
#include <string>
#include <utility>
#include <vector>

#include "tools/databuild/generated.h"

// The built-in sequences, each a container "LevelCollections\<name>.rcf"
// holding "Sequence.seq" and, per level, "<level>\<level>.lvl", its
// "scripts.inf" and its "Startup.txt":
//   "Basics"       Lessons 1-5
//   "Outer Reach"  Missions 1-5 and the Bonus Level
//   "MainMenu"     the main menu's background level
// Every level is our own small one, written with the game's level and
// sequence writers: a floor with walls of several styles, a player start, a
// text with instructions, checkpoints each saved by a player detector across
// the corridor at its place, and a player detector that ends the level. The
// longer levels also hold a position marker "exit" at the way out and a
// script trigger that, once the player sets off, runs "Guide.txt": the
// camera glides to the marker and back. Every level but the first lesson and
// the background starts "Course.txt" from its start-up script: it saves each
// checkpoint as the player passes its gate (unless the checkpoint element,
// named "checkpoint1", "checkpoint2", ..., has fired already), loses a unit
// that touches the charged wall ("Lesson 3" has one, hanging from the
// ceiling before the exit) and wins the level at the exit. Answers false,
// with the reason on standard error, when a container cannot be made.
bool AppendLevelFiles(std::vector<GeneratedFile>& files);

// The names of the built-in sequences' levels, in play order.
std::vector<std::string> BuiltInLevelNames(const std::string& sequence);

// Every script the built-in levels carry, as (sequence/level/script name,
// text), in play order.
std::vector<std::pair<std::string, std::string>> BuiltInLevelScripts();
