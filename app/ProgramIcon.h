#pragma once
#include <QIcon>

// The program's icon (the figure-eight blank with a trace) at every size it is drawn
// in, from the program's resources.
QIcon ProgramIcon();
// Gives the application the icon, so every window carries it, and names the desktop
// entry that the window belongs to (zr8.desktop). Needs the application object.
void SetProgramIcon();
