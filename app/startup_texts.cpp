#include "app/startup_texts.h"

// These are the message table's own texts for start-up; the message table
// replaces this list once it is part of the game.
const char* StartupText(int id) {
  switch (id) {
    case 3:
      return "ok";
    case 4:
      return "cancel";
    case 173:
      return "Software";
    case 184:
      return "Resolution:";
    case 445:
      return "Tyrovast requires DirectX %x or later to be installed.\n"
             "    You currently have version %x installed.\n"
             "This program will now launch, but it may fail.";
    case 446:
      return "Tyrovast requires DirectX %x or later to be installed.\n"
             "    You currently have version %x installed.";
    case 521:
      return "Select 3D Graphics Driver";
    case 522:
      return "Graphics Driver:";
    default:
      return "";
  }
}
