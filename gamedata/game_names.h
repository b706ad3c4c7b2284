// The names the database builds its file names from: circuits and lengths
// (their folders and labels), car styles and classes, and the names of the
// attract-race and ghost files.
#pragma once

#include <cstdint>
#include <string>

// Folder names of the circuits 0..3 and the lengths (car classes) 0..2.
extern const char* const kCircuitFolderNames[4];  // "TheCity", "ThePole", "TheKeys", "TheMoon"
extern const char* const kLengthNames[3];         // "Platinum", "Iridium", "Titanium"
extern const char* const kCarStyleNames[4];       // "Killer", "Steady", "Fast", "Rounder"
// The text ids of the circuits' and lengths' localised labels.
extern const int kCircuitLabelTexts[4];  // 104, 107, 106, 105
extern const int kLengthLabelTexts[3];   // 108, 109, 110

// The style and class names of a car: style by car mod 4 and class by
// car div 4 for cars 0..11; car 12 gives "Secret" and "". False (both left
// untouched) for car 13 and above.
bool GetCarStyleAndClass(uint32_t car, const char** style, const char** carClass);

// The name of a track's recorded attract race and of its database copy:
// "Attract_ThePole_Medium.Joy" (prefix "QZ" without attract); "" for a
// track number outside 0..11.
std::string GetAttractFileName(int32_t track, bool attract);

// The ghost file name of a track: "Local_MetroCity_Short.ghost", or
// "Download_..." for the downloaded ghost; "" for a track outside 0..11.
std::string GetGhostFileName(int32_t track, bool download);

// The file of a car in its style and class folder:
// "data\models\car\Killer\Platinum\qzcar.txt"; car 12's folder is
// "data\models\car\Secret\". "" for car 13 and above.
std::string CarFilePath(uint32_t car, const char* file);
// The description file of a track: "data\models\tracks\TheCity\Platinum\TheCity.track".
std::string TrackDescriptionPath(int circuit, int length);
