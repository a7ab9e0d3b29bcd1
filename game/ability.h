#pragma once
#include <cstdint>

class CDrone;

// A player ability of a unit (the shot, the dash). Only what the drones call;
// activation, costs and the abilities' own steps come with the abilities'
// own change.
class CAbility {
public:
    virtual ~CAbility() = default;
    // Acts on one drone of the unit; 1 when the ability handled it this frame.
    virtual uint32_t ApplyToDrone(CDrone* drone) {
        (void)drone;
        return 0;
    }
};
