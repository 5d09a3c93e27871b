// One artwork on several layers, as the command line gives it: a picture a layer (--art), one picture sorted by
// a colour key (--colours), or one SVG's Inkscape layers (--svg-layers). The types are the pictures floor's,
// which the desktop program reads its artworks with too.
#pragma once

#include "pictures/Artwork.h"
