#pragma once
// The element factory with a maker of the test's own for every element type,
// each told the type it makes; the makers they replaced come back at the end.

#include <cstdint>
#include <utility>

#include "elements/element_factory.h"
#include "elements/element_types.h"

using TypedElementMaker = CEnemy* (*)(uint32_t type, const ElementConstruction& construction);

template <TypedElementMaker Make>
class ScopedElementMakers {
public:
    ScopedElementMakers() { Install(std::make_integer_sequence<uint32_t, kElementTypeCount>{}); }
    ~ScopedElementMakers() {
        for (uint32_t type = 0; type < kElementTypeCount; ++type)
            ReplaceElementMaker(type, replaced[type]);
    }
    ScopedElementMakers(const ScopedElementMakers&) = delete;
    ScopedElementMakers& operator=(const ScopedElementMakers&) = delete;

private:
    template <uint32_t Type>
    static CEnemy* MakeOf(const ElementConstruction& construction) {
        return Make(Type, construction);
    }
    template <uint32_t... Types>
    void Install(std::integer_sequence<uint32_t, Types...>) {
        ((replaced[Types] = ReplaceElementMaker(Types, MakeOf<Types>)), ...);
    }

    ElementClassMaker replaced[kElementTypeCount] = {};
};
