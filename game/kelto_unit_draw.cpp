#include "game/kelto_unit.h"

#include "game/glow_animator.h"
#include "game/unit_ring.h"

// provisional until built
void CKeltoUnit::Draw(uint32_t showNames) {
    (void)showNames;
    if (glow && body->visible)
        glow->Draw();
    if (halo)
        halo->Draw();
}
