#include "engine/render_stats.h"

void N3D_ResetRenderStats() {}
