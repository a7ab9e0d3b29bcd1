#pragma once

// An entry of the level state's chain list, which the level state owns and
// deletes; the decorations themselves come with their own change.
class CChainDecoration {
public:
    virtual ~CChainDecoration() = default;
};
