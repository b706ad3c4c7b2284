// The input half of every UI update: the menu control's command bits become
// focus moves, value changes and activations, and the pointer is followed
// over the widgets (hover, press, drag, release).
#pragma once

#include <cstdint>

struct ControlFrame;

// Menu command bits of the menu control's frame.
constexpr uint32_t kMenuPrev = 0x01 | 0x20;
constexpr uint32_t kMenuNext = 0x02 | 0x10;
constexpr uint32_t kMenuDecrease = 0x04;
constexpr uint32_t kMenuIncrease = 0x08;
constexpr uint32_t kMenuPointer = 0x40;
constexpr uint32_t kMenuRefocus = 0x80;
constexpr uint32_t kMenuActivate = 0x100;

// This update's menu frame: the command bits and the pointer on the UI
// plane (y upwards).
struct UiMenuFrame {
  uint32_t commands;
  float pointerX, pointerY;
};
extern UiMenuFrame gMenuFrame;
extern uint8_t gMenuInputOn;
extern uint8_t gMenuInputHold;
extern uint8_t gPointerDown;
extern uint8_t gPointerWasDown;
extern int32_t gPressX, gPressY;
extern int32_t gDrawnPointerX, gDrawnPointerY;
extern uint8_t gActivatePending;
extern int32_t gActivateDelay;
// The message box's poll, called instead of the page's update while a box
// is open; set by the message box.
extern void (*gUiMessageBoxPoll)();

// The widgets' share of one UI update while the page is at least partly
// visible: the page's update (or the open message box's poll), then the
// menu control's frame and the pointer.
void UiUpdateWidgets();
// The menu control's frame of this update (null: it has none; its commands
// apply only while there is a current page), then hover, press, release
// and drag.
void UiRunWidgetInput(const ControlFrame* frame);

// The drag distance since the last press, in UI units.
void UiGetPointerDelta(int32_t* dx, int32_t* dy);
void UiDisableMenuInput();
// The next update swallows the menu input, then turns it on.
void UiHoldMenuInput();
// A page switch forgets an activation still waiting for the old page's
// focused widget.
void UiCancelActivation();
// Scene start: pointer button up, no activation waiting, menu input held
// off for one update.
void UiResetMenuInput();
