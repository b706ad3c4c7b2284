/* A device library that records every call the engine makes.
 *
 * At load it reads "<its own path>.cfg" (lines "key value") and from then on
 * appends one line per call to "<its own path>.log", with "load" and
 * "unload" around its life in the process. Keys:
 *   kind N          driver kind in the version block (default 2)
 *   version TEXT    version text (default "Recording 1.0")
 *   versioninfo B   GetVersionInfo result (default 1)
 *   querycaps B     QueryCaps result (default 1)
 *   present0..2 N   present masks (also disabled0..2, added0..2)
 *   value0 N        capability value 0
 *   mode WxHxD      a display mode (repeatable; default 640x480x16)
 *   modecount N     reported mode count in place of the modes given
 *   startup B       DeviceStartup result (default 1)
 *   init B B ...    results of successive Init calls; the last repeats
 *   term B          Term result (default 1)
 *   recommend N     value RecommendTextureType writes (default: writes nothing)
 *   fail NAME       the operation NAME (one with a result) answers false
 */
#define _GNU_SOURCE
#define N3D_DEVICE_LIBRARY_BUILD
#include <dlfcn.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "engine/device/n3d_device.h"

/* Answers the engine's device interface without drawing: the exported functions append a line to a
   log and return results taken from static settings. OnLoad works out the library's own path,
   derives the log and config names from it and lets ReadConfig overwrite the defaults, all before
   the engine can make its first call. The settings are not changed after that; only the count of
   Init calls moves on. A test therefore writes the config before the library is loaded and reads
   the log afterwards. */
static char gLogPath[4096];
static unsigned gKind = 2;
/* Copies into this array stop at 35 characters, so the last byte stays zero and the text is
   terminated. */
static char gVersion[36] = "Recording 1.0";
static int gVersionInfo = 1, gQueryCaps = 1, gStartup = 1, gTerm = 1, gBeginScene = 1;
static unsigned gPresent[3], gDisabled[3], gAdded[3], gValue0;
static N3D_MODETRIPLE gModes[60];
static unsigned gModeCount;
/* Negative means no override, which leaves 0 free as a count that can be reported. */
static int gModeCountOverride = -1;
static int gInit[8] = {1};
static int gInitCount = 1, gInitCalls;
/* Negative means RecommendTextureType leaves the caller's value alone; 0 is a value like the
   others. */
static long gRecommend = -1;

/* The file is opened and closed for each line, so a line is on record as soon as the call returns,
   even if the process ends abruptly. Appending keeps the lines of earlier loads. With no path, or
   a file that won't open, the line is dropped silently. */
static void Log(const char* format, ...) {
  FILE* f;
  va_list args;
  if (!gLogPath[0]) return;
  f = fopen(gLogPath, "a");
  if (!f) return;
  va_start(args, format);
  vfprintf(f, format, args);
  va_end(args);
  fputc('\n', f);
  fclose(f);
}

/* Without a config file the defaults stand. Unknown keys are skipped, and for a key with a single
   value the last line wins. */
static void ReadConfig(const char* path) {
  char line[256];
  FILE* f = fopen(path, "r");
  int userModes = 0;
  if (!f) return;
  while (fgets(line, sizeof line, f)) {
    char key[32];
    char* value;
    unsigned w, h, d;
    /* A blank line yields no key and is passed over. */
    if (sscanf(line, "%31s", key) != 1) continue;
    /* The value is found by the key's length counted from the start of the line, so a key must
       stand in the first column. Only spaces are skipped before the value, not tabs. */
    value = line + strlen(key);
    while (*value == ' ') ++value;
    value[strcspn(value, "\r\n")] = '\0';
    /* Base 0 accepts hexadecimal such as 0x100; the keys read with atoi take decimal only. */
    if (!strcmp(key, "kind")) gKind = (unsigned)strtoul(value, NULL, 0);
    else if (!strcmp(key, "version")) { strncpy(gVersion, value, sizeof gVersion - 1); }
    else if (!strcmp(key, "versioninfo")) gVersionInfo = atoi(value);
    else if (!strcmp(key, "querycaps")) gQueryCaps = atoi(value);
    else if (!strcmp(key, "startup")) gStartup = atoi(value);
    else if (!strcmp(key, "term")) gTerm = atoi(value);
    else if (!strcmp(key, "recommend")) gRecommend = strtol(value, NULL, 0);
    else if (!strcmp(key, "fail")) {
      /* One zero is enough, because Init repeats its last result: every call then fails. */
      if (!strcmp(value, "Init")) { gInit[0] = 0; gInitCount = 1; }
      else if (!strcmp(value, "Term")) gTerm = 0;
      else if (!strcmp(value, "GetVersionInfo")) gVersionInfo = 0;
      else if (!strcmp(value, "BeginScene")) gBeginScene = 0;
      else if (!strcmp(value, "QueryCaps")) gQueryCaps = 0;
      else if (!strcmp(value, "DeviceStartup")) gStartup = 0;
    }
    else if (!strcmp(key, "value0")) gValue0 = (unsigned)strtoul(value, NULL, 0);
    else if (!strcmp(key, "modecount")) gModeCountOverride = atoi(value);
    else if (!strncmp(key, "present", 7) && key[7] >= '0' && key[7] <= '2')
      gPresent[key[7] - '0'] = (unsigned)strtoul(value, NULL, 0);
    else if (!strncmp(key, "disabled", 8) && key[8] >= '0' && key[8] <= '2')
      gDisabled[key[8] - '0'] = (unsigned)strtoul(value, NULL, 0);
    else if (!strncmp(key, "added", 5) && key[5] >= '0' && key[5] <= '2')
      gAdded[key[5] - '0'] = (unsigned)strtoul(value, NULL, 0);
    else if (!strcmp(key, "mode") && sscanf(value, "%ux%ux%u", &w, &h, &d) == 3) {
      /* The first mode line throws away the built-in 640x480x16; later ones add to the list until
         gModes is full. */
      if (!userModes) gModeCount = 0;
      userModes = 1;
      if (gModeCount < sizeof gModes / sizeof gModes[0]) {
        gModes[gModeCount].width = w;
        gModes[gModeCount].height = h;
        gModes[gModeCount].depth = d;
        ++gModeCount;
      }
    } else if (!strcmp(key, "init")) {
      char* p = value;
      /* The list replaces the default: "init 0 0 1" makes two calls fail and the third and all
         later ones succeed. */
      gInitCount = 0;
      while (*p && gInitCount < 8) {
        char* end;
        long v = strtol(p, &end, 0);
        /* strtol did not move, so no number is left; without this the loop would store zeros until
           the array is full. */
        if (end == p) break;
        gInit[gInitCount++] = (int)v;
        p = end;
      }
      /* Init indexes with gInitCount - 1, so the list must never be empty; a line without numbers
         means success. */
      if (gInitCount == 0) gInit[gInitCount++] = 1;
    }
  }
  fclose(f);
}

/* The installed path: the engine loads a copy in memory, whose path
 * /proc/self/fd/N links to "/memfd:<installed path> (deleted)". */
static const char* InstalledPath(const char* loaded, char* out, size_t size) {
  static const char kPrefix[] = "/memfd:", kDeleted[] = " (deleted)";
  ssize_t n;
  size_t length;
  if (strncmp(loaded, "/proc/self/fd/", 14) != 0) return loaded;
  /* readlink does not terminate its result, hence the byte kept back for the zero. */
  n = readlink(loaded, out, size - 1);
  if (n <= 0) return loaded;
  out[n] = '\0';
  length = (size_t)n;
  /* sizeof counts the terminating zero, so 1 comes off to get the 10 characters of the suffix.
     "/memfd:/tmp/rec.so (deleted)" is cut here to "/memfd:/tmp/rec.so". */
  if (length >= sizeof kDeleted - 1 && !strcmp(out + length - (sizeof kDeleted - 1), kDeleted))
    out[length - (sizeof kDeleted - 1)] = '\0';
  /* A link to something other than a memory file keeps the path it was loaded by. */
  if (strncmp(out, kPrefix, sizeof kPrefix - 1) != 0) return loaded;
  /* The result points into the caller's buffer, past the prefix, and lives only as long as that
     buffer. */
  return out + sizeof kPrefix - 1;
}

/* Runs while the library is being loaded, before the loader hands it to the engine. */
__attribute__((constructor)) static void OnLoad(void) {
  Dl_info info;
  char config[4096], installed[4096];
  const char* path;
  /* The default mode must be in place before ReadConfig, which drops it at the first mode line. */
  gModes[0].width = 640;
  gModes[0].height = 480;
  gModes[0].depth = 16;
  gModeCount = 1;
  /* dladdr finds the library that holds this very function. If it fails, gLogPath stays empty and
     nothing is logged. */
  if (!dladdr((void*)&OnLoad, &info) || !info.dli_fname) return;
  path = InstalledPath(info.dli_fname, installed, sizeof installed);
  snprintf(gLogPath, sizeof gLogPath, "%s.log", path);
  snprintf(config, sizeof config, "%s.cfg", path);
  ReadConfig(config);
  Log("load");
}

__attribute__((destructor)) static void OnUnload(void) { Log("unload"); }

N3D_BOOL Init(N3D_DISPLAYMODE* mode) {
  /* Past the end of the list the last result repeats: with results 0 and 1, successive calls give
     0, 1, 1. Term and Reset leave the counter alone, so the sequence carries on across a restart
     of the device. */
  int result = gInit[gInitCalls < gInitCount ? gInitCalls : gInitCount - 1];
  ++gInitCalls;
  Log("Init %ux%ux%u options=0x%x -> %d", mode->width, mode->height, mode->depth, mode->options,
      result);
  return (N3D_BOOL)result;
}
N3D_BOOL Term(void) { Log("Term -> %d", gTerm); return (N3D_BOOL)gTerm; }
void Reset(void) { Log("Reset"); }
void GetDeviceVersion(const char** text) { Log("GetDeviceVersion"); *text = gVersion; }
void GetHardwareVersion(const char** text) { Log("GetHardwareVersion"); *text = "Recording hardware"; }
N3D_BOOL GetVersionInfo(N3D_DEVICEVERSION* version) {
  Log("GetVersionInfo -> %d", gVersionInfo);
  /* Zeroing first also terminates the text, as the copy stops one byte short. The block is filled
     even when the answer is 0. */
  memset(version, 0, sizeof *version);
  strncpy(version->versionText, gVersion, sizeof version->versionText - 1);
  version->driverKind = gKind;
  return (N3D_BOOL)gVersionInfo;
}
void CreateViewport(N3D_VIEWPORT* viewport) { (void)viewport; Log("CreateViewport"); }
void DeleteViewport(N3D_VIEWPORT* viewport) { (void)viewport; Log("DeleteViewport"); }
void ClearViewport(N3D_VIEWPORT* viewport) { (void)viewport; Log("ClearViewport"); }
void UpdateViewport(void* device, N3D_VIEWPORT* viewport) { (void)device; (void)viewport; Log("UpdateViewport"); }
void ClearViewportDepthBuffer(N3D_VIEWPORT* viewport) { (void)viewport; Log("ClearViewportDepthBuffer"); }
void CreateTexture(N3D_TEXTURE* texture) { (void)texture; Log("CreateTexture"); }
void LoadTexture(N3D_TEXTURE* texture) { (void)texture; Log("LoadTexture"); }
void ReloadTexture(N3D_TEXTURE* texture) { (void)texture; Log("ReloadTexture"); }
void ReloadPalette(N3D_PALETTEENTRY* entry) { (void)entry; Log("ReloadPalette"); }
void SetTextureChromaColour(N3D_TEXTURE* texture) { (void)texture; Log("SetTextureChromaColour"); }
void DeleteTexture(N3D_TEXTURE* texture) { (void)texture; Log("DeleteTexture"); }
void CreateMaterial(N3D_MATERIAL* material) { (void)material; Log("CreateMaterial"); }
void DeleteMaterial(N3D_MATERIAL* material) { (void)material; Log("DeleteMaterial"); }
void UpdateMaterial(N3D_MATERIAL* material) { (void)material; Log("UpdateMaterial"); }
void SetRenderState(uint32_t state, uint32_t value) { Log("SetRenderState 0x%x %u", state, value); }
void SetCurrentViewport(N3D_VIEWPORT* viewport) { (void)viewport; Log("SetCurrentViewport"); }
void SetCurrentMaterial(N3D_MATERIAL* material) { (void)material; Log("SetCurrentMaterial"); }
/* Only whether a texture was given is logged, as an address would differ from run to run. */
void SetCurrentTexture(N3D_TEXTURE* texture) { Log("SetCurrentTexture %s", texture ? "texture" : "null"); }
N3D_BOOL BeginScene(void) { Log("BeginScene -> %d", gBeginScene); return (N3D_BOOL)gBeginScene; }
void EndScene(uint32_t vsync) { Log("EndScene %u", vsync); }
void CreateComponentData(void* component) { (void)component; Log("CreateComponentData"); }
void DeleteComponentData(void* component) { (void)component; Log("DeleteComponentData"); }
void RenderComponent(void* component) { (void)component; Log("RenderComponent"); }
void RenderTrisetTL(const N3D_TRIANGLE* triangles, uint32_t count, const N3D_CACHEVERTEX* vertices,
                    uint32_t vertexCount, uint32_t first) {
  (void)triangles; (void)vertices;
  Log("RenderTrisetTL %u %u %u", count, vertexCount, first);
}
void RenderTrisetTL_TEXVERT(const N3D_TRIANGLE* triangles, uint32_t count,
                            const N3D_CACHEVERTEX* vertices, uint32_t vertexCount,
                            const N3D_TEXCOORD* texcoords, uint32_t texcoordCount, uint32_t first) {
  (void)triangles; (void)vertices; (void)texcoords;
  Log("RenderTrisetTL_TEXVERT %u %u %u %u", count, vertexCount, texcoordCount, first);
}
uint32_t GetError(void) { Log("GetError"); return 0; }
uint32_t RenderLine(float x0, float y0, float x1, float y1, uint32_t word) {
  /* %g drops trailing zeros, so tests compare against text such as "RenderLine 125 125 250 62.5
     0". */
  Log("RenderLine %g %g %g %g %u", x0, y0, x1, y1, word);
  return word;
}
void SetLineColour(const float* rgba) { (void)rgba; Log("SetLineColour"); }
void DrawRawData(const void* data) { (void)data; Log("DrawRawData"); }
void DumpFrame(const char* path) { (void)path; Log("DumpFrame"); }
void OnActivate(uint32_t active) { Log("OnActivate %u", active); }
void OnMove(void) { Log("OnMove"); }
void OnSize(void) { Log("OnSize"); }
void SetRenderOption(uint32_t bit, uint32_t on) { Log("SetRenderOption 0x%x %u", bit, on); }
void SetRenderValue(uint32_t index, uint32_t value) { Log("SetRenderValue %u 0x%x", index, value); }
void RecommendTextureType(uint32_t kind, uint32_t* out) {
  Log("RecommendTextureType %u", kind);
  /* Unless configured, *out keeps what the caller put there. */
  if (gRecommend >= 0) *out = (uint32_t)gRecommend;
}
void RenderTriangle2D(float x0, float y0, float x1, float y1, float x2, float y2) {
  (void)x0; (void)y0; (void)x1; (void)y1; (void)x2; (void)y2;
  Log("RenderTriangle2D");
}
void RenderTriangleColor2D(float x0, float y0, float x1, float y1, float x2, float y2,
                           const float* c0, const float* c1, const float* c2, uint32_t w0,
                           uint32_t w1, uint32_t w2) {
  (void)x0; (void)y0; (void)x1; (void)y1; (void)x2; (void)y2; (void)c0; (void)c1; (void)c2;
  Log("RenderTriangleColor2D %u %u %u", w0, w1, w2);
}
void RenderRect(float x0, float y0, float x1, float y1, float u0, float v0, float u1, float v1) {
  (void)u0; (void)v0; (void)u1; (void)v1;
  Log("RenderRect %g %g %g %g", x0, y0, x1, y1);
}
void RenderRectColor(float x0, float y0, float x1, float y1, const float* rgba) {
  (void)rgba;
  Log("RenderRectColor %g %g %g %g", x0, y0, x1, y1);
}
#ifndef RECORDING_OMIT_SetAvailRenderOptions
/* Defining RECORDING_OMIT_SetAvailRenderOptions builds a library that lacks this export. */
void SetAvailRenderOptions(uint32_t options) { Log("SetAvailRenderOptions 0x%x", options); }
#endif
N3D_BOOL QueryCaps(N3D_DEVICECAPS* caps) {
  unsigned i;
  Log("QueryCaps -> %d", gQueryCaps);
  for (i = 0; i < 3; ++i) {
    caps->present[i] = gPresent[i];
    caps->disabled[i] = gDisabled[i];
    caps->added[i] = gAdded[i];
  }
  /* Only value 0 is written; the other values stay as the caller left them. */
  caps->values[0] = gValue0;
  for (i = 0; i < gModeCount && i < N3D_MAX_DISPLAYMODES; ++i) caps->modes[i] = gModes[i];
  /* The count may differ from the modes copied above: "modecount 100" with one mode reports 100
     while only modes[0] is filled. */
  caps->modeCount = gModeCountOverride >= 0 ? (uint32_t)gModeCountOverride : gModeCount;
  return (N3D_BOOL)gQueryCaps;
}
N3D_BOOL DeviceStartup(N3D_DISPLAYMODE* mode) {
  (void)mode;
  Log("DeviceStartup -> %d", gStartup);
  return (N3D_BOOL)gStartup;
}
void SetGammaTable(const void* table) { (void)table; Log("SetGammaTable"); }
