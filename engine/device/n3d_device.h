/*
 * The contract between the engine and a 3D device library.
 *
 * The engine draws only through the 50 operations below. A device library is
 * a shared object in "Device Libraries/" beside the game that exports all 50
 * names with C linkage; the engine refuses a library that lacks any one of
 * them, even one it never calls. A library includes only this header and
 * never links the game: every type here is plain C.
 *
 * A library defines N3D_DEVICE_LIBRARY_BUILD before including this header to
 * get the prototypes of the 50 exports checked against its definitions.
 *
 * Calls arrive on the game's window thread only, one at a time, between
 * frames or inside a frame bracketed by BeginScene / EndScene.
 *
 * Records that the engine lays out in 32-bit words keep their field order;
 * a word that holds a pointer is pointer-sized in the 64-bit build. None of
 * these records leaves the process, so their in-memory layout is the
 * compiler's; only N3D_DEVICEVERSION and N3D_CACHEVERTEX have fixed byte
 * layouts that both sides rely on.
 */
#ifndef TYROVAST_ENGINE_DEVICE_N3D_DEVICE_H
#define TYROVAST_ENGINE_DEVICE_N3D_DEVICE_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* A boolean result: the engine reads the low byte only (0 false). */
typedef uint8_t N3D_BOOL;

/* ------------------------------------------------------------------------ */
/* Render statistics: the block whose address a library receives in the     */
/* display request. The library counts into the fields marked "library";     */
/* the engine owns the rest. 38 32-bit words.                                */
/* ------------------------------------------------------------------------ */
typedef struct N3D_RENDERSTATS {
  uint32_t polygonsThisFrame;      /* 0  library; the engine zeroes it at each frame start */
  uint32_t polygonsSinceReset;     /* 1  engine */
  uint32_t peakPolygons;           /* 2  engine */
  uint32_t lowestPolygons;         /* 3  engine */
  uint32_t trianglesSubmitted;     /* 4  engine */
  uint32_t libraryCounter5;        /* 5  library, not read by the engine */
  uint32_t libraryCounter6;        /* 6  library, not read by the engine */
  uint32_t framesSinceReset;       /* 7  engine */
  uint32_t framesSecondCount;      /* 8  engine */
  uint32_t materialChanges;        /* 9  library ("MSwp") */
  uint32_t startTimeMs;            /* 10 engine */
  uint32_t lastFrameEndMs;         /* 11 engine */
  uint32_t textureLoads;           /* 12 library ("TxLd") */
  uint32_t zeroedEachFrame;        /* 13 engine */
  uint32_t textureBytesSinceReport;/* 14 library; the engine zeroes it after a report */
  uint32_t textureBytesTotal;      /* 15 library */
  uint32_t textureInits;           /* 16 library ("init") */
  uint32_t textureChanges;         /* 17 library ("TxSwp") */
  uint32_t libraryKept18;          /* 18 library; resets leave it alone */
  uint32_t libraryCounter19;       /* 19 library */
  uint32_t paletteBytesLoaded;     /* 20 library */
  uint32_t libraryCounter21;       /* 21 library */
  uint32_t renderStateChanges;     /* 22 engine ("RS") */
  uint32_t prevTrianglesSubmitted; /* 23 engine */
  uint32_t prevPolygonsThisFrame;  /* 24 engine */
  uint32_t trianglesPrevFrame;     /* 25 engine */
  uint32_t prevVerticesTransformed;/* 26 engine */
  uint32_t prevVerticesDrawn;      /* 27 engine */
  uint32_t verticesTransformed;    /* 28 engine */
  uint32_t verticesDrawn;          /* 29 engine */
  uint32_t pixelsA;                /* 30 library: first pixel counter of this frame */
  uint32_t pixelsASum;             /* 31 engine */
  uint32_t pixelsB;                /* 32 library: second pixel counter of this frame */
  uint32_t pixelsBSum;             /* 33 engine */
  float fillRatio[2];              /* 34-35 engine */
  float fillRate[2];               /* 36-37 engine */
} N3D_RENDERSTATS;

/* ------------------------------------------------------------------------ */
/* The display request handed to DeviceStartup and Init.                     */
/* ------------------------------------------------------------------------ */

/* Option-word bits (N3D_DISPLAYMODE.options). The game asks for 0x2 | 0x4
 * and drops 0x2 when the library lacks capability group 0 bit 0x1. */
#define N3D_OPTION_DEPTH 0x2u /* depth buffer: render-state bits 0x1 and 0x2 */
#define N3D_OPTION_4 0x4u     /* no render-state counterpart; for the library only */
#define N3D_OPTION_FOG 0x8u   /* render-state bit 0x1000 */

/* Bytes 272-307 of the game's registry device record, handed over unchanged:
 * all zero for libraries other than the Direct3D kind. */
typedef struct N3D_DEVICEGUIDS {
  uint8_t usesDirectDraw; /* 1 for a Direct3D-kind library */
  uint8_t primary;        /* the DirectDraw driver is the primary display driver */
  uint8_t reserved[2];
  uint8_t driverGuid[16]; /* zero for the primary driver */
  uint8_t deviceGuid[16];
} N3D_DEVICEGUIDS;

typedef struct N3D_DISPLAYMODE {
  uint16_t x, y;           /* word 0: origin of the display area (0, 0) */
  uint16_t width, height;  /* word 1: 640, 480 */
  uint16_t depth;          /* word 2: bits per pixel, 16 */
  uint16_t settingA;       /* word 2: device setting A (2); its meaning is the library's */
  uint16_t settingB;       /* word 3: device setting B (60); its meaning is the library's */
  uint16_t reserved3;      /* word 3: 0 */
  void* window;            /* word 4: the game window: the SDL_Window* the game draws
                              into, or null when the game runs headless */
  uint32_t reserved5;      /* word 5: 0 */
  uint32_t options;        /* word 6: option word, N3D_OPTION_* */
  uint32_t reserved7;      /* word 7: 0 */
  N3D_RENDERSTATS* stats;  /* word 8: written by the engine after Init succeeded; the
                              library may count into it from then on */
  N3D_DEVICEGUIDS guids;   /* words 9-17 */
} N3D_DISPLAYMODE;

/* ------------------------------------------------------------------------ */
/* Capabilities: the record a library fills in QueryCaps.                    */
/* ------------------------------------------------------------------------ */
#define N3D_MAX_DISPLAYMODES 50
#define N3D_CAPS_GROUPS 3
#define N3D_CAPS_VALUES 20

/* Capability bits the engine tests. */
#define N3D_CAP0_DEPTH 0x1u       /* group 0: the depth option is kept only with it */
#define N3D_CAP0_VOODOO 0x1000u   /* group 0: a kind-0 library is listed only with it */
#define N3D_CAP0_BILINEAR_IMAGES 0x10000u /* group 0: the UI keeps filtering (render-state
                                            bit 0x20) for its pictures only with it */
#define N3D_CAP1_80 0x80u   /* group 1: textures with alpha blend by their alpha */
#define N3D_CAP1_100 0x100u /* group 1: additive blending (material flag 0x80) */
#define N3D_CAP1_400 0x400u /* group 1: modulating blending (material flag 0x40000) */
#define N3D_CAP1_800 0x800u /* group 1: screen blending (material flag 0x80000) */

typedef struct N3D_MODETRIPLE {
  uint32_t width, height, depth;
} N3D_MODETRIPLE;

typedef struct N3D_DEVICECAPS {
  uint32_t modeCount;                   /* modes filled below; the engine never reads past 50 */
  uint32_t present[N3D_CAPS_GROUPS];    /* what the device has */
  uint32_t disabled[N3D_CAPS_GROUPS];   /* switched off (by the library or the engine) */
  uint32_t added[N3D_CAPS_GROUPS];      /* usable although not present */
  uint32_t values[N3D_CAPS_VALUES];     /* value 0 above 0: alpha textures can be used */
  N3D_MODETRIPLE modes[N3D_MAX_DISPLAYMODES];

#ifdef __cplusplus
  N3D_DEVICECAPS() : modeCount(0), present(), disabled(), added(), values(), modes() {}

  /* Count and the nine masks zero; values and modes stay. */
  void Clear() {
    modeCount = 0;
    for (int g = 0; g < N3D_CAPS_GROUPS; ++g) present[g] = disabled[g] = added[g] = 0;
  }
  /* The present mask of group 0, followed in memory by the other eight. */
  uint32_t* GetCapMasks() { return present; }
  /* A library may report any count: never more than the table holds. */
  uint32_t UsableModeCount() const {
    return modeCount < N3D_MAX_DISPLAYMODES ? modeCount : N3D_MAX_DISPLAYMODES;
  }
  /* Calls fn with each mode in order until it returns false. */
  void ForEachMode(bool (*fn)(const N3D_MODETRIPLE* mode, void* context), void* context) const {
    for (uint32_t i = 0; i < UsableModeCount(); ++i)
      if (!fn(&modes[i], context)) return;
  }
  const N3D_MODETRIPLE* GetMode(int i) const {
    return (i >= 0 && (uint32_t)i < UsableModeCount()) ? &modes[i] : nullptr;
  }
  int FindMode(uint32_t width, uint32_t height, uint32_t depth) const {
    for (uint32_t i = 0; i < UsableModeCount(); ++i)
      if (modes[i].width == width && modes[i].height == height && modes[i].depth == depth)
        return (int)i;
    return -1;
  }
  /* usable false: the device has a bit of mask; usable true: a bit of mask
   * is present or added and not disabled. Groups other than 0..2: false. */
  bool Has(int group, uint32_t mask, bool usable) const {
    if (group < 0 || group >= N3D_CAPS_GROUPS) return false;
    if (!usable) return (present[group] & mask) != 0;
    return ((present[group] | added[group]) & ~disabled[group] & mask) != 0;
  }
  /* Switches bits off: disabled |= mask, added &= ~mask (groups 0..2). */
  void Disable(int group, uint32_t mask) {
    if (group < 0 || group >= N3D_CAPS_GROUPS) return;
    disabled[group] |= mask;
    added[group] &= ~mask;
  }
#endif
} N3D_DEVICECAPS;

/* ------------------------------------------------------------------------ */
/* Version block, 240 bytes, filled in GetVersionInfo.                       */
/* ------------------------------------------------------------------------ */
#define N3D_KIND_VOODOO 0u
#define N3D_KIND_DIRECT3D 1u
#define N3D_KIND_SOFTWARE 2u

typedef struct N3D_DEVICEVERSION {
  uint8_t library[196];  /* bytes 0-195: the library's own */
  char versionText[36];  /* bytes 196-231: NUL-terminated; the selection shows it */
  uint32_t driverKind;   /* bytes 232-235: N3D_KIND_* */
  uint8_t libraryTail[4];/* bytes 236-239: the library's own */
} N3D_DEVICEVERSION;

/* ------------------------------------------------------------------------ */
/* Engine records the operations receive.                                    */
/* ------------------------------------------------------------------------ */

/* A material (20 words). The library reads colours, transparency, shading
 * mode and flags; the first word is the library's own.
 * Shading modes: 0-4 untextured, colour = vertex colour x diffuse; 5-10
 * textured, colour = texel x vertex colour x diffuse (5 and 6 blend by the
 * texel's alpha); the even modes 2-10 add the vertex specular intensity x the
 * specular colour. Opacity is 1 - transparency; the diffuse alpha is unused.
 * Blend flags (first match): 0x80 additive (frame + source x opacity),
 * 0x80000 screen (frame + source x opacity x (1 - frame)), 0x40000 modulating
 * (frame x source, opacity fading it toward white); otherwise an opacity
 * below 1, or a texture with alpha under flag 0x1 or 0x10 or mode 5 / 6,
 * blends frame + (source - frame) x opacity x texel alpha. An opaque material
 * with a texture that has alpha or a colour key draws only texels of alpha
 * 0.5 and more. Fog fades additive and screen sources to nothing and
 * modulating ones to white. */
typedef struct N3D_MATERIAL {
  void* device;          /* 0: the library's handle (null in every template) */
  float diffuse[4];      /* 1-4: R, G, B, A */
  float second[4];       /* 5-8: white for effect, sprite and HUD materials */
  float specular[4];     /* 9-12 */
  float specularPower;   /* 13: 0 = no specular */
  float transparency;    /* 14: 0 = opaque */
  uint32_t shadingMode;  /* 15: 3 untextured, 9 textured, 5 textured 0x20-flagged texture;
                            one higher with a specular power */
  uint32_t flags;        /* 16: 0x1 translucent, 0x2 two-sided, 0x8 colour-keyed texture, ... */
  int32_t refCount;      /* 17: the engine's */
  int32_t effectSlot;    /* 18: material-effect slot, 0 = none */
  int32_t specularLog2;  /* 19: floor(log2(specularPower)), -1 below 1.0 */
} N3D_MATERIAL;

/* An entry of the shared palette table; ReloadPalette receives one. */
typedef struct N3D_PALETTEENTRY {
  uint8_t* palette;      /* 256 entries of 4 bytes R, G, B, 0 */
  uint32_t cloneValue[2];/* given by the engine's palette cloning */
  uintptr_t device[2];   /* the library's own */
} N3D_PALETTEENTRY;

#define N3D_TEXTURE_MIPLEVELS 8
/* The largest texture side, in texels, a library must draw: the engine makes
 * no texture wider or higher. */
#define N3D_MAX_TEXTURE_SIDE 2048u

/* Pixel formats of N3D_TEXTURE.format: 1 4-bit palette indices (first pixel in
 * the high nibble), 2 8-bit palette index, 3..13 direct formats; 0 none.
 * Direct layouts as the libraries read them: 3 red-green-blue 3-3-2; 4, 5, 7
 * 16-bit little-endian with red in the high bits (7: alpha in bit 15); 6
 * 4-4-4-4 alpha, red, green, blue from the high nibble; 8 three bytes blue,
 * green, red (image-file order); 9 four bytes blue, green, red, alpha; 10
 * intensity; 11 alpha; 12 alpha nibble over intensity nibble. 13 is not read.
 * Texture coordinates of triangles: 1 spans the texture, v = 0 is its first
 * row, and coordinates repeat. A colour key matches texels whose colour,
 * reduced to 5-6-5, equals the key's. */
/* Texture flags: 0x1 created, 0x4 palettised, 0x8 colour key on, 0x10 has mip
 * levels, 0x20 "l_" name, 0x40 owns its pixels, 0x80 pixels shared with a
 * clone, 0x400 the format has alpha. */
typedef struct N3D_TEXTURE {
  void* device;          /* 0: the library's handle (null when created) */
  char* name;            /* 1 */
  uint32_t width;        /* 2: a power of two */
  uint32_t height;       /* 3: a power of two */
  void* pixels;          /* 4: rows top to bottom */
  uint8_t* palette;      /* 5: 256 x R, G, B, 0, or null */
  N3D_PALETTEENTRY* paletteEntry; /* 6: or null */
  float colourKey[4];    /* 7-10: R, G, B, A */
  uint32_t format;       /* 11 */
  uint32_t flags;        /* 12 */
  int32_t refCount;      /* 13: the engine's */
  void** mipLevels;      /* 14: 8 pixel pointers for levels 1..8, or null */
} N3D_TEXTURE;

/* The head of a viewport record: what the library reads of the N3D_VIEWPORT
 * it is given (the engine's record begins with exactly these fields). */
typedef struct N3D_VIEWPORTHEAD {
  void* device;              /* the library may keep its own handle here */
  uint16_t x, y, width, height; /* pixels */
  uint32_t clear[3];         /* the clear colour: red, green, blue as floats 0..1,
                                stored as their bits */
  uint32_t settings[2];      /* settings[0]: the clear colour's alpha (unused); low 16
                                bits of settings[1] are the engine's level-of-detail offset */
} N3D_VIEWPORTHEAD;

/* The engine's viewport; a library sees it through N3D_ViewportHead. */
typedef struct N3D_VIEWPORT N3D_VIEWPORT;
static inline N3D_VIEWPORTHEAD* N3D_ViewportHead(N3D_VIEWPORT* viewport) {
  return (N3D_VIEWPORTHEAD*)(void*)viewport;
}

/* A transformed vertex, 40 bytes, as the TL operations receive them. */
typedef struct N3D_CACHEVERTEX {
  float x, y;            /* 0, 4 */
  float z;               /* 8: depth */
  float r, g, b;         /* 12, 16, 20: 0..1 */
  float specular;        /* 24 */
  float u, v;            /* 28, 32 */
  uint32_t flags;        /* 36: outside codes and the engine's marks */
} N3D_CACHEVERTEX;

/* A triangle record, 12 bytes: three vertex indices, then three indices into
 * the second texture-coordinate set (RenderTrisetTL_TEXVERT only). */
typedef struct N3D_TRIANGLE {
  uint16_t v[3];
  uint16_t t[3];
} N3D_TRIANGLE;

/* Second texture coordinates: one pair per vertex, indexed like the vertices. */
typedef struct N3D_TEXCOORD {
  float u, v;
} N3D_TEXCOORD;

/* The display gamma table: 1,536 bytes as the game data file holds them. */
#define N3D_GAMMATABLE_BYTES 1536

/* ------------------------------------------------------------------------ */
/* The 50 operations, in binding order: X(index, name, result, parameters).  */
/* "never called" operations must still be exported.                        */
/*                                                                          */
/* Screen coordinates, of every 2D operation and of the viewport rectangles: */
/* pixels of the display, origin at its bottom-left corner, x to the right,  */
/* y upwards (the UI plane's convention); pixel (i, j) covers [i, i+1) x     */
/* [j, j+1). A viewport's (x, y) is its bottom-left corner, and drawing is   */
/* limited to the current viewport. A transformed vertex (x', y', z') lands  */
/* where N3D_ProjectPoint puts a point: x = vx + vw (1 - x'/z') / 2,         */
/* y = vy + vh (1 + y'/z') / 2 in the current viewport (vx, vy, vw, vh);     */
/* z' > 0 (the engine clips at z' = 1), and 1/z' is the depth compared       */
/* (nearer wins, equal passes). 2D primitives are drawn at the overlay depth */
/* 1/d of render value 7 (1.0 until set) and are never fogged.               */
/* ------------------------------------------------------------------------ */
#define N3D_DEVICE_OPERATIONS(X)                                                    \
  /* true: the display is set up in the requested mode and the device can draw.  \
     May be called again with another mode after it failed. */                   \
  X(1, Init, N3D_BOOL, (N3D_DISPLAYMODE * mode))                                    \
  /* Shuts the device down; its result is the result of closing. The library is  \
     unloaded right after. */                                                      \
  X(2, Term, N3D_BOOL, (void))                                                      \
  /* Called last when the engine releases everything, after every engine object  \
     (viewports, textures, materials) was deleted through the operations below. */ \
  X(3, Reset, void, (void))                                                         \
  /* Sets *text to the library's device version text (the system page shows it;  \
     the text stays valid while the library is loaded). */                         \
  X(4, GetDeviceVersion, void, (const char** text))                                 \
  /* Sets *text to the hardware version text, valid while loaded. */               \
  X(5, GetHardwareVersion, void, (const char** text))                               \
  /* Fills the block; the selection lists a library only when true. Called on a  \
     freshly loaded library before DeviceStartup. */                               \
  X(6, GetVersionInfo, N3D_BOOL, (N3D_DEVICEVERSION * version))                     \
  /* Makes the device's viewport for the record; may keep a handle in its first  \
     word. */                                                                      \
  X(7, CreateViewport, void, (N3D_VIEWPORT * viewport))                             \
  X(8, DeleteViewport, void, (N3D_VIEWPORT * viewport))                             \
  /* Clears the viewport's area (colour and depth). */                             \
  X(9, ClearViewport, void, (N3D_VIEWPORT * viewport))                              \
  /* Takes the changed rectangle and settings; device is the record's first word. */\
  X(10, UpdateViewport, void, (void* device, N3D_VIEWPORT* viewport))               \
  /* Clears the viewport's depth buffer only. */                                   \
  X(11, ClearViewportDepthBuffer, void, (N3D_VIEWPORT * viewport))                  \
  /* Registers a new texture record while it is still empty but for its         \
     reference count; name, size, format, palette, pixels and mip levels are     \
     complete when it is first made current. */                                    \
  X(12, CreateTexture, void, (N3D_TEXTURE * texture))                               \
  /* never called */                                                               \
  X(13, LoadTexture, void, (N3D_TEXTURE * texture))                                 \
  /* Takes new pixels of an existing texture (video frames). */                    \
  X(14, ReloadTexture, void, (N3D_TEXTURE * texture))                               \
  /* Takes the 256 changed colours of a texture's palette entry. */                \
  X(15, ReloadPalette, void, (N3D_PALETTEENTRY * entry))                            \
  /* Takes the record's colour key. */                                             \
  X(16, SetTextureChromaColour, void, (N3D_TEXTURE * texture))                      \
  /* Frees the device texture. */                                                  \
  X(17, DeleteTexture, void, (N3D_TEXTURE * texture))                               \
  /* Makes the device material. */                                                 \
  X(18, CreateMaterial, void, (N3D_MATERIAL * material))                            \
  /* Frees it, before the engine frees the record. */                              \
  X(19, DeleteMaterial, void, (N3D_MATERIAL * material))                            \
  /* Takes changed colours or transparency. */                                     \
  X(20, UpdateMaterial, void, (N3D_MATERIAL * material))                            \
  /* never called */                                                               \
  X(21, SetRenderState, void, (uint32_t state, uint32_t value))                     \
  /* Later drawing goes to this viewport. */                                       \
  X(22, SetCurrentViewport, void, (N3D_VIEWPORT * viewport))                        \
  /* Later triangles, rectangles and lines use it. */                              \
  X(23, SetCurrentMaterial, void, (N3D_MATERIAL * material))                        \
  /* Later primitives use it; null means untextured. */                            \
  X(24, SetCurrentTexture, void, (N3D_TEXTURE * texture))                           \
  /* Opens a frame; false: nothing may be drawn this frame. */                     \
  X(25, BeginScene, N3D_BOOL, (void))                                               \
  /* Closes and shows the frame, waiting for the display when vsync is set. */     \
  X(26, EndScene, void, (uint32_t vsync))                                           \
  /* never called */                                                               \
  X(27, CreateComponentData, void, (void* component))                               \
  /* never called */                                                               \
  X(28, DeleteComponentData, void, (void* component))                               \
  /* never called */                                                               \
  X(29, RenderComponent, void, (void* component))                                   \
  /* Draws count triangles of the list from the transformed vertices, of which    \
     first .. first + vertexCount - 1 are used, with the current material and    \
     texture. */                                                                   \
  X(30, RenderTrisetTL, void,                                                       \
    (const N3D_TRIANGLE* triangles, uint32_t count, const N3D_CACHEVERTEX* vertices,\
     uint32_t vertexCount, uint32_t first))                                         \
  /* As RenderTrisetTL with a second set of texture coordinates: corner k takes  \
     texcoords[t[k]], except under a material flagged 0x800 (an effect slot's,   \
     whose generator wrote the vertices' own u, v). */                          \
  X(31, RenderTrisetTL_TEXVERT, void,                                               \
    (const N3D_TRIANGLE* triangles, uint32_t count, const N3D_CACHEVERTEX* vertices,\
     uint32_t vertexCount, const N3D_TEXCOORD* texcoords, uint32_t texcoordCount,    \
     uint32_t first))                                                               \
  /* never called */                                                               \
  X(32, GetError, uint32_t, (void))                                                 \
  /* Draws a line in pixels, the end point excluded, in the line colour (white   \
     until set; its alpha blends); the word is passed through and returned. */   \
  X(33, RenderLine, uint32_t, (float x0, float y0, float x1, float y1, uint32_t word))\
  /* Colour of later lines. */                                                     \
  X(34, SetLineColour, void, (const float* rgba))                                   \
  /* never called */                                                               \
  X(35, DrawRawData, void, (const void* data))                                      \
  /* never called by the game: writes the last frame shown as a PNG file (tools   \
     and tests). */                                                              \
  X(36, DumpFrame, void, (const char* path))                                        \
  /* The game window was activated (1) or deactivated (0). */                      \
  X(37, OnActivate, void, (uint32_t active))                                        \
  /* never called */                                                               \
  X(38, OnMove, void, (void))                                                       \
  /* The game window changed size. */                                              \
  X(39, OnSize, void, (void))                                                       \
  /* Switches one boolean render state (one render-state bit). Spindle: 0x1 depth \
     test, 0x2 depth write, 0x20 bilinear filtering, 0x800 mip levels, 0x1000    \
     fog, 0x2000 dither, 0x4000 behind the scene (drawn only where the depth     \
     buffer still holds its clear value, with or without the depth test); the    \
     others are accepted and change nothing. */                                  \
  X(40, SetRenderOption, void, (uint32_t bit, uint32_t on))                         \
  /* Sets render value 0..31 (0 fog start, 1 fog end, 2 fog density, 3-5 fog     \
     colour, 7 overlay depth 1/d, 8 a device setting; floats as their bits).     \
     Fog distances are in z' of the transformed vertices; writing value 0 or 1   \
     selects linear fog, value 2 exponential fog (1 - exp(-density z')); fog     \
     colour channels are 0..1. Spindle accepts value 8 and ignores it. */        \
  X(41, SetRenderValue, void, (uint32_t index, uint32_t value))                     \
  /* May write the pixel format images are to be converted to; *out holds kind   \
     on entry. */                                                                  \
  X(42, RecommendTextureType, void, (uint32_t kind, uint32_t* out))                 \
  /* never called */                                                               \
  X(43, RenderTriangle2D, void,                                                     \
    (float x0, float y0, float x1, float y1, float x2, float y2))                   \
  /* Draws a flat screen-space triangle with per-corner RGBA colours (float[4]   \
     each, blended between the corners; alpha blends); the material adds only   \
     its transparency and blend flags. The three trailing words are the          \
     library's (the game passes 0 or small flags; Spindle ignores them). */      \
  X(44, RenderTriangleColor2D, void,                                                \
    (float x0, float y0, float x1, float y1, float x2, float y2, const float* c0,    \
     const float* c1, const float* c2, uint32_t w0, uint32_t w1, uint32_t w2))      \
  /* Draws a screen rectangle with the current texture and material; texture    \
     coordinates in units of which the texture's longer side spans 256, (u0, v0) \
     at the corner (x0, y0) and (u1, v1) at (x1, y1), v = 0 the texture's first  \
     row, clamped at the edges. Colour = texel x the material's diffuse colour   \
     (the diffuse colour alone without a texture). */                            \
  X(45, RenderRect, void,                                                           \
    (float x0, float y0, float x1, float y1, float u0, float v0, float u1, float v1))\
  /* Draws a filled screen rectangle in the colour given; its alpha times the    \
     material's opacity blends. */                                               \
  X(46, RenderRectColor, void, (float x0, float y0, float x1, float y1, const float* rgba))\
  /* never called */                                                               \
  X(47, SetAvailRenderOptions, void, (uint32_t options))                            \
  /* Fills the record; false fails the open or drops the library from the list. */ \
  X(48, QueryCaps, N3D_BOOL, (N3D_DEVICECAPS * caps))                               \
  /* Prepares the library once after loading; false fails the open. */             \
  X(49, DeviceStartup, N3D_BOOL, (N3D_DISPLAYMODE * mode))                          \
  /* Takes the display gamma table (N3D_GAMMATABLE_BYTES bytes): red, green and  \
     blue ramps of 256 little-endian 16-bit values, applied when frames are shown.\
     */                                                                          \
  X(50, SetGammaTable, void, (const void* table))

#define N3D_DEVICE_OPERATION_COUNT 50

/* Entry-point types: N3D_PFN_Init and so on. */
#define N3D_DEVICE_TYPEDEF(index, name, result, params) typedef result(*N3D_PFN_##name) params;
N3D_DEVICE_OPERATIONS(N3D_DEVICE_TYPEDEF)
#undef N3D_DEVICE_TYPEDEF

/* The bound table, in binding order. */
typedef struct N3D_DEVICEAPI {
#define N3D_DEVICE_FIELD(index, name, result, params) N3D_PFN_##name name;
  N3D_DEVICE_OPERATIONS(N3D_DEVICE_FIELD)
#undef N3D_DEVICE_FIELD
} N3D_DEVICEAPI;

#ifdef N3D_DEVICE_LIBRARY_BUILD
#define N3D_DEVICE_PROTOTYPE(index, name, result, params) \
  __attribute__((visibility("default"))) result name params;
N3D_DEVICE_OPERATIONS(N3D_DEVICE_PROTOTYPE)
#undef N3D_DEVICE_PROTOTYPE
#endif

#ifdef __cplusplus
} /* extern "C" */

static_assert(sizeof(N3D_RENDERSTATS) == 38 * 4, "render statistics are 38 words");
static_assert(sizeof(N3D_DEVICEVERSION) == 240, "version block is 240 bytes");
static_assert(offsetof(N3D_DEVICEVERSION, versionText) == 196, "version text at 196");
static_assert(offsetof(N3D_DEVICEVERSION, driverKind) == 232, "driver kind at 232");
static_assert(sizeof(N3D_DEVICEGUIDS) == 36, "device GUID bytes 272-307");
static_assert(sizeof(N3D_CACHEVERTEX) == 40, "transformed vertex is 40 bytes");
static_assert(sizeof(N3D_TRIANGLE) == 12, "triangle record is 12 bytes");
static_assert(sizeof(N3D_DEVICEAPI) == N3D_DEVICE_OPERATION_COUNT * sizeof(void*),
              "50 operations");
#endif

#endif /* TYROVAST_ENGINE_DEVICE_N3D_DEVICE_H */
