#include "kernel/type_registry.h"

namespace {
const void* gWorldImage = nullptr;
}  // namespace

void ClearImageOwners() { gWorldImage = nullptr; }
void SetWorldImage(const void* image) { gWorldImage = image; }
const void* GetWorldImage() { return gWorldImage; }

bool TypePoolStart() { return true; }
void TypePoolFree() {}
bool FileHandlePoolStart() { return true; }
void FileHandlePoolFree() {}
bool TypesInitAll() { return true; }
void TypesShutdownAll() {}
