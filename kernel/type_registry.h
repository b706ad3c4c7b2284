// The object-type registry, the linked-data images' owner tables and the
// kernel's file handles, as the scene set-up starts and stops them.
//
// Here only the least the scene loop needs: the pools start and stop, and
// the world image is recorded for the world's life.
#pragma once

// Clears the owner tables of nested images and mapped files and forgets the
// world image.
void ClearImageOwners();
// The world image whose directory the entry look-up searches, or none.
void SetWorldImage(const void* image);
const void* GetWorldImage();

bool TypePoolStart();
void TypePoolFree();
bool FileHandlePoolStart();
void FileHandlePoolFree();
// Runs every registered type's init / shutdown.
bool TypesInitAll();
void TypesShutdownAll();
