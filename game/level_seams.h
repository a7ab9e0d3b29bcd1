#pragma once
#include <cstdint>

class CLevelSnapshot;

// What the level state asks of the level snapshot's file reader and writer.
// The running game and the base answer with the snapshot's own reader and
// writer; level state tests put fakes in to follow the files a state reads
// and writes without building them.
class LevelSeams {
public:
    virtual ~LevelSeams() = default;

    // Reads a level file into the snapshot's level state; a ResultCode. path
    // is the level's name, or a full path when it differs from levelName.
    virtual int32_t ReadLevelFile(CLevelSnapshot& snapshot, const char* path, const char* levelName,
                                  uint32_t keepGeometry);
    // Writes the snapshot's level state to a level file: options 1 by full
    // path. 1 when it was written.
    virtual uint32_t WriteLevelFile(CLevelSnapshot& snapshot, const char* path, uint32_t options);
};

// The seams in force: the installed ones, else the base answers.
LevelSeams& GetLevelSeams();
// Installs seams (the caller keeps them alive); null puts the base back.
void SetLevelSeams(LevelSeams* seams);
