#include "engine/vertex_cache.h"

N3D_CACHEVERTEX gVertexCache[kVertexCacheSize];
