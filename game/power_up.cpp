#include "game/power_up.h"

#include "engine/core/ptr_array.h"

CPowerUp::CPowerUp(NX_CPtrArray* powerUpOwner) : owner(powerUpOwner) {}

CPowerUp::~CPowerUp() {
    if (!owner)
        return;
    for (int32_t i = 0; i < owner->GetCount(); ++i) {
        if (owner->GetAt(i) == this) {
            owner->RemoveAt(i);
            return;
        }
    }
}
