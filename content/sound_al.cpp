#include "render/draw.h"
// not built yet: the OpenAL sound output replaces this
void installSoundFrontEnd() {}
