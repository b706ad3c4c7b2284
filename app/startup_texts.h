// The message texts start-up shows (445, 446, 521, 173, 3, 4, 522, 184),
// by their numbers in the message table.
#pragma once

const char* StartupText(int id);
