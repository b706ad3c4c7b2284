/*
 * Passes text ids to the installed lookup, with empty text for null.
 */
#include "frontend/text_source.h"

namespace {
TextLookup gLookup = nullptr;
}  // namespace

void SetUiTextLookup(TextLookup lookup) { gLookup = lookup; }

const char* UiText(int id) {
  const char* text = gLookup ? gLookup(id) : nullptr;
  return text ? text : "";
}
