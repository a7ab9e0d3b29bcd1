#pragma once
#include <cstdint>

class CGraphicObject;

// Orders of the three draw lists. Each answers whether a is drawn strictly
// before b; objects that neither precedes keep their list order.

// Opaque list: textured objects before untextured ones, smaller texture id first.
bool DrawsBeforeByTexture(const CGraphicObject* a, const CGraphicObject* b);
// Sorted list in modes 0 and 3: a key more than 0.1 greater first (far first);
// keys within 0.1 of each other by texture.
bool DrawsBeforeByKey(const CGraphicObject* a, const CGraphicObject* b);
// Sorted list in modes 1 and 2: the greater key (the smaller layer) first;
// equal keys by texture.
bool DrawsBeforeByLayerKey(const CGraphicObject* a, const CGraphicObject* b);
// Overlay list: ascending layer. Equal layers keep the object list's order
// (the sort is stable): the GUI gives things that overlap distinct layers
// (a panel's shadow, its items a step above, their labels above those, a
// page over a page ten steps up), so ties fall between things side by side,
// and where a caller does overlap equal layers, the later listed draws on top.
// A first-element quicksort that puts equal layers left of the pivot would
// give ties an order of its partitioning and take quadratic time and a
// recursion as deep as the list when many overlays share a layer.
bool DrawsBeforeByLayer(const CGraphicObject* a, const CGraphicObject* b);

// Sorts items in place with the order, stably, in O(n log n) comparisons
// whatever the input (sorted, reversed, all equal), without recursion, and
// without reading outside the range even when the order is not transitive
// (the 0.1 tolerance of DrawsBeforeByKey is not). scratch holds count pointers.
void SortDrawList(CGraphicObject** items, int32_t count, CGraphicObject** scratch,
                  bool (*before)(const CGraphicObject*, const CGraphicObject*));
