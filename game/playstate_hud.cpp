#include "game/playstate.h"

// provisional until built
void CPlaystate::DrawHud() {}

// provisional until built
void CPlaystate::UpdateOverlays() {}

// provisional until built
void CPlaystate::UpdateBarHeight() {}

// provisional until built
void CPlaystate::UpdateBars() {}

// provisional until built
void CPlaystate::FadeOut(float step) { hud.fadeStep = step; }

// provisional until built
void CPlaystate::FadeIn(float step) { hud.fadeStep = -step; }

// provisional until built
bool CPlaystate::IsFading() const { return hud.fadeStep != 0.0f; }

// provisional until built
void CPlaystate::UpdateFade() {}

// provisional until built
void CPlaystate::UpdateScoreTable() {}
