#include "engine/texture.h"

#include <strings.h>

#include <cstring>
#include <string>
#include <unordered_map>

#include "engine/device/device_api.h"
#include "engine/engine_objects.h"
#include "engine/image_readers.h"
#include "platform/debug_output.h"

namespace {

N3D_PALETTEENTRY gPaletteTable[kPaletteTableSize];
int gPaletteCount = 0;

// Each clone and the texture it holds a reference on. Clones are not in the
// texture pool; this is how their release finds what to give back.
std::unordered_map<N3D_TEXTURE*, N3D_TEXTURE*> gCloneSources;

bool IsPowerOfTwo(uint32_t n) { return n != 0 && (n & (n - 1)) == 0; }

size_t PixelBytes(uint32_t width, uint32_t height, uint32_t format) {
  return size_t(width) * height * (N3D_TextureFormatBits(format) / 8);
}

char* CopyName(const char* name) {
  size_t length = std::strlen(name);
  char* copy = new char[length + 1];
  std::memcpy(copy, name, length + 1);
  return copy;
}

// The newest texture of the name (any case), from the highest slot down.
N3D_TEXTURE* FindByName(const char* name) {
  for (int i = gTexturePool.Count() - 1; i >= 0; --i) {
    auto* texture = static_cast<N3D_TEXTURE*>(gTexturePool.Slot(i));
    if (texture && texture->name && strcasecmp(texture->name, name) == 0) return texture;
  }
  return nullptr;
}

// A new table entry holding a copy of the palette; null when the table is full.
N3D_PALETTEENTRY* AppendPalette(const uint8_t* palette) {
  if (gPaletteCount >= kPaletteTableSize) {
    platform::DebugPrintf("The palette table of %d entries is full.\n", kPaletteTableSize);
    return nullptr;
  }
  N3D_PALETTEENTRY* entry = &gPaletteTable[gPaletteCount++];
  *entry = N3D_PALETTEENTRY{};
  entry->palette = new uint8_t[kPaletteBytes];
  std::memcpy(entry->palette, palette, kPaletteBytes);
  return entry;
}

N3D_PALETTEENTRY* SharePalette(const uint8_t* palette) {
  for (int i = 0; i < gPaletteCount; ++i)
    if (std::memcmp(gPaletteTable[i].palette, palette, kPaletteBytes) == 0)
      return &gPaletteTable[i];
  return AppendPalette(palette);
}

void FreeMips(N3D_TEXTURE* texture) {
  if (!(texture->flags & kTextureHasMips) || !texture->mipLevels) return;
  for (int level = 0; level < N3D_TEXTURE_MIPLEVELS; ++level)
    delete[] static_cast<uint8_t*>(texture->mipLevels[level]);
  delete[] texture->mipLevels;
  texture->mipLevels = nullptr;
}

// The last reference of a pool texture.
void Destroy(N3D_TEXTURE* texture) {
  if (gDeviceApi.DeleteTexture) gDeviceApi.DeleteTexture(texture);
  if (texture->flags & kTextureOwnsPixels) delete[] static_cast<uint8_t*>(texture->pixels);
  FreeMips(texture);
  delete[] texture->name;
  gTexturePool.Remove(texture);
  delete texture;
}

// A clone owns only its record: pixels, name and mip levels are its source's.
void DestroyClone(N3D_TEXTURE* clone) {
  if (gDeviceApi.DeleteTexture) gDeviceApi.DeleteTexture(clone);
  gCloneSources.erase(clone);
  delete clone;
}

// Mip level L of the file: its folder, "mipmaps\mmL\", its last component.
std::string MipPath(const char* fileName, int level) {
  const char* slash = std::strrchr(fileName, '\\');
  std::string folder = slash ? std::string(fileName, slash + 1) : std::string();
  const char* last = slash ? slash + 1 : fileName;
  return folder + "mipmaps\\mm" + std::to_string(level) + "\\" + last;
}

using Reader = N3D_TEXTURE* (*)(const char* fileName, uint32_t wantedFormat);

// Levels 1..8 from the mip folders, each exactly the texture's size shifted
// right by its level and in the texture's format; the first missing or
// unfitting level ends the search, as does the 1 x 1 level.
void LoadMipLevels(N3D_TEXTURE* texture, const char* fileName, Reader reader,
                   uint32_t wantedFormat) {
  for (int level = 1; level <= N3D_TEXTURE_MIPLEVELS; ++level) {
    N3D_TEXTURE* image = reader(MipPath(fileName, level).c_str(), wantedFormat);
    if (!image) return;
    uint32_t width = std::max(texture->width >> level, 1u);
    uint32_t height = std::max(texture->height >> level, 1u);
    // A level in another format would make the device read past its pixels.
    bool fits = image->width == width && image->height == height &&
                image->format == texture->format && image->pixels;
    if (fits) {
      if (!texture->mipLevels) {
        texture->mipLevels = new void*[N3D_TEXTURE_MIPLEVELS]();
        texture->flags |= kTextureHasMips;
      }
      // A copy: the level's record may be shared under its own name.
      size_t bytes = PixelBytes(width, height, image->format);
      auto* pixels = new uint8_t[bytes];
      std::memcpy(pixels, image->pixels, bytes);
      texture->mipLevels[level - 1] = pixels;
    }
    N3D_ReleaseTexture(image);
    if (!fits || (width == 1 && height == 1)) return;
  }
}

bool EndsWith(const char* name, const char* ending) {
  size_t length = std::strlen(name);
  return length >= 4 && strcasecmp(name + length - 4, ending) == 0;
}

}  // namespace

uint32_t N3D_TextureFormatBits(uint32_t format) {
  switch (format) {
    case 1: case 2: case 3: case 10: case 11: case 12: return 8;
    case 4: case 5: case 6: case 7: case 13: return 16;
    case 8: return 24;
    case 9: return 32;
    default: return 0;
  }
}

bool N3D_TextureFormatHasAlpha(uint32_t format) {
  switch (format) {
    case 6: case 7: case 9: case 11: case 12: case 13: return true;
    default: return false;
  }
}

bool N3D_CreateTexture(N3D_TEXTURE** out, const char* name, uint32_t width, uint32_t height,
                       const void* pixels, const uint8_t* palette, uint32_t format, bool flip) {
  *out = nullptr;
  if (!name) return false;
  if (palette) format = 2;
  if (N3D_TEXTURE* existing = FindByName(name)) {
    // The caller fills the texture at the size and format it asked for: a
    // texture of that name made otherwise is not one it can share.
    if (existing->width != width || existing->height != height || existing->format != format) {
      platform::DebugPrintf("Texture \"%s\" exists as %ux%u format %u: %ux%u format %u is refused.\n",
                            name, existing->width, existing->height, existing->format, width,
                            height, format);
      return false;
    }
    ++existing->refCount;
    *out = existing;
    return true;
  }
  if (!IsPowerOfTwo(width) || !IsPowerOfTwo(height)) {
    platform::DebugPrintf("Texture \"%s\" is %ux%u: sides must be powers of two.\n", name, width,
                          height);
    return false;
  }
  // A side the device libraries do not draw would be drawn white: refused,
  // so that the game's look-up takes its next name.
  if (width > N3D_MAX_TEXTURE_SIDE || height > N3D_MAX_TEXTURE_SIDE) {
    platform::DebugPrintf("Texture \"%s\" is %ux%u: no side may pass %u texels.\n", name, width,
                          height, N3D_MAX_TEXTURE_SIDE);
    return false;
  }
  if (N3D_TextureFormatBits(format) == 0) return false;

  auto* texture = new N3D_TEXTURE{};
  if (!gTexturePool.Add(texture)) {
    delete texture;
    return false;
  }
  texture->refCount = 1;
  if (gDeviceApi.CreateTexture) gDeviceApi.CreateTexture(texture);

  if (palette) {
    N3D_PALETTEENTRY* entry = SharePalette(palette);
    if (!entry) {
      if (gDeviceApi.DeleteTexture) gDeviceApi.DeleteTexture(texture);
      gTexturePool.Remove(texture);
      delete texture;
      return false;
    }
    texture->flags |= kTexturePalettised;
    texture->paletteEntry = entry;
    texture->palette = entry->palette;
  }
  texture->format = format;
  texture->width = width;
  texture->height = height;
  texture->name = CopyName(name);
  size_t bytes = PixelBytes(width, height, format);
  auto* buffer = new uint8_t[bytes]();
  if (pixels) {
    size_t row = bytes / height;
    const auto* source = static_cast<const uint8_t*>(pixels);
    for (uint32_t y = 0; y < height; ++y)
      std::memcpy(buffer + size_t(y) * row, source + size_t(flip ? height - 1 - y : y) * row, row);
  }
  texture->pixels = buffer;
  texture->flags |= kTextureCreated | kTextureOwnsPixels;
  if (N3D_TextureFormatHasAlpha(format)) texture->flags |= kTextureHasAlpha;
  *out = texture;
  return true;
}

bool N3D_ReleaseTexture(N3D_TEXTURE* texture) {
  if (!texture) return false;
  auto clone = gCloneSources.find(texture);
  if (clone != gCloneSources.end()) {
    if (texture->refCount > 1) {
      --texture->refCount;
      return true;
    }
    N3D_TEXTURE* source = clone->second;
    DestroyClone(texture);
    N3D_ReleaseTexture(source);
    return true;
  }
  // A pointer no longer in the pool may already be freed: nothing of it is
  // read or written.
  if (gTexturePool.IndexOf(texture) < 0) return false;
  if (texture->refCount > 1) {
    --texture->refCount;
    return true;
  }
  Destroy(texture);
  return true;
}

bool N3D_ReleaseAllTextures() {
  while (!gCloneSources.empty()) DestroyClone(gCloneSources.begin()->first);
  for (int i = gTexturePool.Count() - 1; i >= 0; --i) {
    auto* texture = static_cast<N3D_TEXTURE*>(gTexturePool.Slot(i));
    if (!texture) continue;
    texture->refCount = 0;
    Destroy(texture);
  }
  for (int i = 0; i < gPaletteCount; ++i) {
    delete[] gPaletteTable[i].palette;
    gPaletteTable[i] = N3D_PALETTEENTRY{};
  }
  gPaletteCount = 0;
  return true;
}

bool N3D_CloneTextureWithPalette(N3D_TEXTURE** out, N3D_TEXTURE* texture, uint32_t value1,
                                 uint32_t value2) {
  *out = nullptr;
  if (!texture || !(texture->flags & kTexturePalettised) || !texture->paletteEntry) return false;
  N3D_PALETTEENTRY* entry = AppendPalette(texture->palette);
  if (!entry) return false;
  entry->cloneValue[0] = texture->paletteEntry->cloneValue[0] = value1;
  entry->cloneValue[1] = texture->paletteEntry->cloneValue[1] = value2;
  auto* clone = new N3D_TEXTURE(*texture);
  // The device's handle is the source's; the clone is its own device texture.
  clone->device = nullptr;
  clone->paletteEntry = entry;
  clone->palette = entry->palette;
  clone->flags = (clone->flags & ~kTextureOwnsPixels) | kTextureSharesPixels;
  clone->refCount = 1;
  texture->flags |= kTextureSharesPixels;
  ++texture->refCount;
  gCloneSources[clone] = texture;
  *out = clone;
  return true;
}

bool N3D_SetTextureColourKey(N3D_TEXTURE* texture, const float rgba[4], bool on) {
  if (!on) {
    texture->flags &= ~kTextureColourKey;
    return true;
  }
  std::memcpy(texture->colourKey, rgba, sizeof texture->colourKey);
  texture->flags |= kTextureColourKey;
  if (gDeviceApi.SetTextureChromaColour) gDeviceApi.SetTextureChromaColour(texture);
  return true;
}

void N3D_ReloadTexture(N3D_TEXTURE* texture) {
  if (gDeviceApi.ReloadTexture) gDeviceApi.ReloadTexture(texture);
}

bool N3D_SetTexturePalette(N3D_TEXTURE* texture, const uint8_t colours[kPaletteBytes]) {
  if (!texture || !texture->paletteEntry) return false;
  std::memcpy(texture->paletteEntry->palette, colours, kPaletteBytes);
  if (gDeviceApi.ReloadPalette) gDeviceApi.ReloadPalette(texture->paletteEntry);
  return true;
}

bool N3D_PreloadTextures() {
  if (!gDeviceApi.SetCurrentTexture) return false;
  for (int i = 0; i < gTexturePool.Count(); ++i) {
    auto* texture = static_cast<N3D_TEXTURE*>(gTexturePool.Slot(i));
    if (texture && texture->refCount != 0) gDeviceApi.SetCurrentTexture(texture);
  }
  return true;
}

int N3D_PaletteTableCount() { return gPaletteCount; }

N3D_PALETTEENTRY* N3D_PaletteTableEntry(int index) {
  return index >= 0 && index < gPaletteCount ? &gPaletteTable[index] : nullptr;
}

bool N3D_LoadTexture(N3D_TEXTURE** out, const char* fileName, uint32_t wantedFormat,
                     uint32_t unused) {
  *out = nullptr;
  if (!fileName) return false;
  if (N3D_TEXTURE* existing = FindByName(fileName)) {
    ++existing->refCount;
    *out = existing;
    return true;
  }
  Reader reader = nullptr;
  if (EndsWith(fileName, ".bmp"))
    reader = N3D_LoadBmpTexture;
  else if (EndsWith(fileName, ".ppm"))
    reader = N3D_LoadPpmTexture;
  else if (EndsWith(fileName, ".tga"))
    reader = N3D_LoadTgaTexture;
  else
    return false;
  N3D_TEXTURE* texture = reader(fileName, wantedFormat);
  if (!texture) return false;
  LoadMipLevels(texture, fileName, reader, wantedFormat);
  *out = texture;
  return true;
}
