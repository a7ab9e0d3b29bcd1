#pragma once

// The renderer's cells of static level geometry (one, owned by the renderer).
// The renderer makes and deletes it, collects the visible cells' batches every
// drawn frame (CRenderer::UpdateGroupVisibility) and draws them before the
// graphic objects (CRenderer::DrawGroups).
class CRenderGroups {
public:
    CRenderGroups();
    ~CRenderGroups();
    CRenderGroups(const CRenderGroups&) = delete;
    CRenderGroups& operator=(const CRenderGroups&) = delete;
};
