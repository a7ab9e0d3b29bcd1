// The program entry and its main loop arrive with the engine object; until
// then the executable only proves that the libraries link.
#include "engine/core/log.h"

int main() { return 0; }
