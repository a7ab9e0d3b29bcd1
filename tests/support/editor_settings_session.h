#pragma once
// A recorded session in the level editor's settings menus on a new level
// (its one start serves any team), as an author works with the mouse: the
// level settings opened by "Level", the level made a multiplayer level of 4
// players allowing "2 Teams" and a custom layout typed as "5v4" (refused)
// and then "2v2", the background "Black", the death handling "None", the
// grid hidden and made "Big", "Walls" selected, and "Check Level" pressed.
// Its pointer lines stand on the items of a screen of 16:9; the polls start
// once the editor is open in a headless run (about poll 240).
#include <cstdint>
#include <string>
#include <vector>

inline const std::string kEditorSettingsSession = R"(kelto-input 1
300 pointer -764 413
302 button 0 down
303 button 0 up
310 pointer -514 395
312 button 0 down
313 button 0 up
320 pointer -264 340
322 button 0 down
323 button 0 up
330 pointer -514 349
332 button 0 down
333 button 0 up
340 pointer -264 331
342 button 0 down
343 button 0 up
350 pointer -14 261
352 button 0 down
353 button 0 up
360 pointer -264 238
362 button 0 down
363 button 0 up
370 pointer -264 46
372 button 0 down
373 button 0 up
380 pointer -264 0
382 button 0 down
383 button 0 up
390 key 199 down
391 key 199 up
392 key 211 down
393 key 211 up
394 key 211 down
395 key 211 up
396 key 211 down
397 key 211 up
399 text "5v4"
405 key 28 down
406 key 28 up
415 pointer -264 0
417 button 0 down
418 button 0 up
425 key 199 down
426 key 199 up
427 key 211 down
428 key 211 up
429 key 211 down
430 key 211 up
431 key 211 down
432 key 211 up
434 text "2v2"
440 key 28 down
441 key 28 up
450 pointer -514 163
452 button 0 down
453 button 0 up
460 pointer -264 108
462 button 0 down
463 button 0 up
470 pointer -514 209
472 button 0 down
473 button 0 up
480 pointer -264 154
482 button 0 down
483 button 0 up
490 pointer -764 298
492 button 0 down
493 button 0 up
500 pointer -514 310
502 button 0 down
503 button 0 up
510 pointer -764 298
512 button 0 down
513 button 0 up
520 pointer -514 193
522 button 0 down
523 button 0 up
530 pointer -264 151
532 button 0 down
533 button 0 up
540 pointer -764 187
542 button 0 down
543 button 0 up
550 pointer -514 90
552 button 0 down
553 button 0 up
560 pointer -764 413
562 button 0 down
563 button 0 up
570 pointer -514 442
572 button 0 down
573 button 0 up
)";
// Polls by which the session has opened the settings, set the teams and
// shown the check report.
constexpr int32_t kSettingsShownPoll = 308;
constexpr int32_t kTeamsSetPoll = 448;
constexpr int32_t kSettingsSessionEnd = 600;

// The check report's lines for the level the session leaves: no critical one.
inline const std::vector<std::string> kSettingsSessionReport = {
    "Too few Player Spawns set (2 Teams, Team 1).",
    "Too few Player Spawns set (2 Teams, Team 2).",
    "Too few Player Spawns set (2v2, Team 1).",
    "Too few Player Spawns set (2v2, Team 2).",
};
