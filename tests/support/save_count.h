#pragma once
// Counts the saves begun through the one save path (their Create step) and
// fails them, while asked to, as a full disk would, for one scope.
#include <cerrno>
#include <cstdint>

#include "platform/os/user_file.h"

struct SaveCount {
    int32_t begun = 0;
    bool fail = false;
    SaveCount() { OsSetSaveFault(&SaveCount::Step, this); }
    ~SaveCount() { OsSetSaveFault(nullptr); }
    SaveCount(const SaveCount&) = delete;
    SaveCount& operator=(const SaveCount&) = delete;
    static int Step(OsSaveStep step, void* context) {
        auto* self = static_cast<SaveCount*>(context);
        if (step != OsSaveStep::Create)
            return 0;
        self->begun++;
        return self->fail ? ENOSPC : 0;
    }
};
