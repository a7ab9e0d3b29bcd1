#include "engine/core/engine.h"

// Stand-in until the graphic object class arrives with its list operations
// (AddGraphicObject, RemoveGraphicObject and this function, which deletes the
// object). Until then no graphic object can be made, the object list stays
// empty and engine shutdown never gets here.
void DeleteGraphicObject(CGraphicObject*) {}
