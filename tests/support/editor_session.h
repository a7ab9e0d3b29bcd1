#pragma once
// A recorded session in the level editor, as a person works: the camera
// panned with the arrows, zoomed by the wheel and reset by the middle button,
// dragged with Space held, then a click and a drag of the left button. Its
// polls start once the editor is open in a headless run (about poll 240),
// and it is over by poll kEditorSessionEnd.
#include <cstdint>
#include <string>

#include "engine/core/container.h"
#include "engine/core/folders.h"
#include "engine/core/resource_container.h"
#include "files/folder_tree.h"
#include "files/level_collection.h"
#include "game/game.h"
#include "menus/main_menu.h"
#include "platform/os/files.h"

inline const std::string kEditorSession = R"(kelto-input 1
300 pointer 0 0
305 key 205 down
315 key 205 up
316 key 200 down
326 key 200 up
330 wheel 120
335 wheel -240
340 button 2 down
341 button 2 up
350 key 57 down
352 pointer -200 0
353 button 0 down
355 pointer -100 50
357 pointer 100 100
359 button 0 up
360 key 57 up
370 pointer 150 -100
372 button 0 down
374 button 0 up
380 pointer -150 -150
382 button 0 down
384 pointer -50 -100
386 pointer 50 -50
388 button 0 up
400 pointer 0 0
)";
constexpr int32_t kEditorSessionEnd = 410;

// A session of the tools' modes on a "Path Cave" level, at the positions of
// a 16:9 screen's panel: the "Gameplay" group of the placement list opened
// and its "Checkpoint" row picked (create mode), a right click on the level
// (create mode ends), a rectangle dragged over empty ground, Alt+Numpad 3
// (pattern bank 3), "View" pressed twice, and "Presets".
inline const std::string kCreateModeSession = R"(kelto-input 1
300 pointer 0 0
310 pointer -764 28
312 button 0 down
313 button 0 up
320 pointer -764 -124
322 button 0 down
323 button 0 up
324 pointer 250 150
332 button 1 down
334 button 1 up
340 pointer 100 -150
342 button 0 down
344 pointer 200 -250
346 pointer 300 -300
348 button 0 up
355 key 56 down
356 key 81 down
357 key 81 up
358 key 56 up
365 pointer -764 132
367 button 0 down
368 button 0 up
372 button 0 down
373 button 0 up
380 pointer -764 355
382 button 0 down
383 button 0 up
390 pointer 0 0
)";
constexpr int32_t kCreateModeSessionEnd = 400;
// The poll at which the checkpoint row is marked and create mode runs.
constexpr int32_t kCreateModeShown = 326;

// The level made in the sequence from the data set's template with the
// modding pages' own code, in the engine's folders; the modding folder (as
// the game makes it at start) and the sequence are made first when missing.
// Needs no game object: a shell stands in while it runs. The data set stays
// the resource container.
inline bool MakeTemplateLevel(const std::string& sequenceName, const char* level, const char* templateName) {
    OsCreateDirectories(ModdingFolder());
    SetResourceContainerName(KELTO_DATA_SET);
    CGame shell{CGame::Shell{}};
    CContainer reader(GameRuntimeFolder(1));
    shell.container = &reader;
    CLevelCollection sequence(sequenceName);
    const bool ready = sequence.ReadSequenceFile(SequenceFilePath(sequenceName), sequenceName) ||
                       MakeSequenceFolder(sequence);
    const bool made = ready && sequence.AddLevel(level, -1, 1) && FillLevelFromTemplate(sequence, templateName, level);
    shell.container = nullptr;
    return made;
}
