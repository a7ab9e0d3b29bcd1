#pragma once

// An off-screen pair of textures that game code draws into. The renderer keeps
// every target in its render-target list and has it release and re-make its
// textures around a device reset; the rest belongs to the render-target code.
class CRenderTarget {
public:
    void ReleaseDevice();
    void RestoreDevice();
};
