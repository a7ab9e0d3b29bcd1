#pragma once

// An entry of the level state's chain list, which the level state owns and
// deletes; the decorations themselves come with their own change.
class CChainDecoration {
public:
    virtual ~CChainDecoration() = default;
    // Once per running frame: follows what it hangs on.
    virtual void Follow() {}
};
