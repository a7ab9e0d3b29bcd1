#pragma once
#include <cstddef>
#include <cstdint>

class CLevelCollection;

// Container names an install folder may hold: ASCII, shorter than this.
constexpr size_t kWorkshopContainerNameLimit = 36;

// The sequence packed in installed Workshop item `index` (of the online
// layer's installed list): the first "*.rcf" of its install folder whose
// "Sequence.seq" reads, lies at this item's container path and names this
// item's id. With filterByMode, a sequence of the other kind than the game's
// mode (single-player while in multiplayer, or the reverse; modding mode
// takes both) is dropped. The answer carries the container's last word as
// its content checksum and belongs to the caller; null when none is kept.
CLevelCollection* ScanWorkshopCollections(int32_t index, uint32_t filterByMode);
