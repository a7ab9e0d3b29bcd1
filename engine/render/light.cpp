/*
 * Ties a light to the renderer's light list and to a device light index. Enable and Disable only
 * record a wish; Apply compares it with the last applied state and takes or frees an index in the
 * renderer's shared slot table.
 */
#include "engine/render/light.h"

#include "engine/core/ptr_array.h"
#include "engine/render/renderer.h"

NX_CLight::NX_CLight() : renderer(GetRenderer()) {
    light.type = kGfxLightPoint;
    light.diffuse = {1.0f, 1.0f, 1.0f, 1.0f};
    light.specular = {0.0f, 0.0f, 0.0f, 1.0f};
    light.ambient = {0.004f, 0.004f, 0.004f, 1.0f};
    light.position[0] = 0.0f;
    light.position[1] = -320.0f;
    light.position[2] = -30.0f;
    light.range = 2000.0f;
    light.attenuation0 = 0.03f;
    light.attenuation1 = 0.0000001f;
    light.attenuation2 = 0.0f;
    // Listed but dark: wanted starts at 0, so no index is taken until the owner enables the light
    // and Apply runs.
    if (renderer)
        renderer->lights->Add(this);
}

NX_CLight::~NX_CLight() { Destroy(); }

void NX_CLight::Apply() {
    if (!renderer || !renderer->GetDevice())
        return;
    GfxDevice& device = *renderer->GetDevice();
    if (wanted != applied) {
        // Recorded before the search for an index, so a light that finds none does not search
        // again on later calls.
        applied = wanted;
        if (!wanted) {
            if (slot >= 0) {
                device.LightEnable(uint32_t(slot), false);
                renderer->lightSlots[slot] = 0;
                slot = -1;
            }
            return;
        }
        const uint32_t limit = renderer->lightLimit < kMaxLightSlots ? renderer->lightLimit : kMaxLightSlots;
        for (uint32_t i = 0; i < limit; i++) {
            if (renderer->lightSlots[i] == 0) {
                renderer->lightSlots[i] = 1;
                slot = int32_t(i);
                device.SetLight(i, light);
                device.LightEnable(i, true);
                return;
            }
        }
        return;
    }
    // No change of state: the record is sent again, which carries over whatever the owner has
    // edited.
    if (applied == 1 && slot >= 0)
        device.SetLight(uint32_t(slot), light);
}

void NX_CLight::Destroy() {
    if (!renderer)
        return;
    wanted = 0;
    // Must run while renderer is still set, since Apply needs it to reach the device and the slot
    // table.
    Apply();
    NX_CPtrArray& list = *renderer->lights;
    for (int32_t i = 0; i < list.GetCount(); i++)
        if (list.GetAt(i) == this) {
            list.RemoveAtUnordered(i);
            break;
        }
    // Marks the light as destroyed, so the destructor's own call to Destroy returns at once.
    renderer = nullptr;
}
