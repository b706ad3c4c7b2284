#include "frontend/arcade/registry_files.h"

int ImportRegistryFiles() { return 0; }
bool ExportRegistryFile() { return false; }
