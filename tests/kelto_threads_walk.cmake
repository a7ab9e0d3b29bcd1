# The real program under ThreadSanitizer from its first start through the main
# menu into "Basics/Lesson 1" and back out to the main menu, by recorded keys:
# the main menu is made while the first loading screen still draws, and the
# menu's objects go while the level's loading screen draws. A report ends the
# program with code 66; a walk that went astray (the menus changed) fails too,
# lest the run pass without ever making those switches.
#   cmake -DKELTO=<kelto> -DHOME=<folder> -P kelto_threads_walk.cmake
# (the environment carries KELTO_HEADLESS, the folders and TSAN_OPTIONS).
# A fresh home each run: a first start is what the polls below count on.
file(REMOVE_RECURSE "${HOME}")
file(MAKE_DIRECTORY "${HOME}")
set(walk "${HOME}/walk.txt")
set(trace "${HOME}/trace.txt")
# Polls: the main menu takes keys from 271; 57 leaves the start screen, 28
# chooses "Singleplayer", "Basics" and "Lesson 1"; in the level Escape, three
# times down to "Back Main", Enter, left to "Yes", Enter.
file(WRITE "${walk}" "kelto-input 1
300 key 57 down
301 key 57 up
312 key 28 down
313 key 28 up
340 key 28 down
341 key 28 up
380 key 28 down
381 key 28 up
500 key 1 down
501 key 1 up
512 key 208 down
513 key 208 up
524 key 208 down
525 key 208 up
536 key 208 down
537 key 208 up
548 key 28 down
549 key 28 up
560 key 203 down
561 key 203 up
572 key 28 down
573 key 28 up
")
file(REMOVE "${trace}")
set(ENV{KELTO_INPUT_SCRIPT} "${walk}")
set(ENV{KELTO_MENU_TRACE} "${trace}")
set(ENV{KELTO_QUIT_AFTER_FRAMES} 640)
execute_process(COMMAND "${KELTO}" RESULT_VARIABLE code)
if(NOT code EQUAL 0)
  message(FATAL_ERROR "kelto ended with ${code}")
endif()
file(READ "${trace}" lines)
if(NOT lines MATCHES "state Main Menu.*state Game.*state Main Menu")
  message(FATAL_ERROR "the walk never went from the main menu into the level and back:\n${lines}")
endif()
