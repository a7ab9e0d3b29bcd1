#pragma once
// A sequence made and published through the menus of the real program, as
// an author does it.
#include <string>

#include "tests/support/menu_walks.h"
#include "tests/support/walk_keys.h"

// The template categories of the modding pages, in their order.
enum class WalkTemplate { Singleplayer, Deathmatch };

// From the start screen into "Modding" (the second entry below
// "Singleplayer" while the service is reached), through the help topics, a
// new sequence renamed "New Level Sequence" + suffix, a level from the
// category's "Cave" template ("Path Cave" or "DM Cave"), then "Publish": the
// notes, the agreement, visibility "Public", no tags and "Upload" anyway;
// "OK" on the page that says it was updated, at poll 1230.
inline WalkScript PublishNewCaveSequence(const std::string& suffix, WalkTemplate kind) {
    WalkScript walk;
    walk.Keys(300, {kKeySpace, kKeyDown, kKeyDown, kKeyEnter})
        .Keys(400, {kKeyRight, kKeyEnter})  // the welcome: "OK"
        .Keys(460, {kKeyEnter})             // the sequences topic put off
        .Keys(480, {kKeyEnter})             // "New"
        .Keys(530, {kKeyEnter})             // its topic
        .Keys(550, {kKeyUp, kKeyEnter})     // the name
        .Type(570, suffix)
        .Keys(590, {kKeyEnter})
        .Keys(600, {kKeyDown, kKeyEnter})  // "New" level
        .Keys(660, {kKeyEnter})            // the templates topic
        .Keys(680, {kKeyEnter});           // "Yes", a template
    if (kind == WalkTemplate::Deathmatch)
        walk.Keys(700, {kKeyDown, kKeyEnter});  // "Multiplayer Deathmatch"
    else
        walk.Keys(700, {kKeyEnter});  // "Singleplayer Standard"
    walk.Keys(730, {kKeyEnter})       // "Cave"
        .Keys(760, {kKeyEscape})      // the level's options back to the sequence
        .Keys(800, {kKeyEnter})       // the description topic
        .Keys(830, {kKeyDown, kKeyRight, kKeyRight, kKeyRight, kKeyEnter})  // "Publish"
        .Keys(900, {kKeyEnter})                                             // the notes: "OK"
        .Keys(930, {kKeyEnter})                                             // the agreement: "Submit"
        .Keys(960, {kKeyUp, kKeyUp, kKeyUp, kKeyUp, kKeyEnter})             // "Visibility"
        .Keys(1030, {kKeyEnter})                                            // "Public"
        .Keys(1100, {kKeyDown, kKeyDown, kKeyDown, kKeyDown, kKeyEnter})    // "Upload"
        .Keys(1170, {kKeyRight, kKeyEnter})                                 // no tags: "Upload" anyway
        .Keys(1230, {kKeyEnter});                                           // updated: "OK"
    return walk;
}
