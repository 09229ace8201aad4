#pragma once
// The two modes that need the application objects: the graphical start and the --menu printout.

namespace kv {

// Makes the application and its delegate and runs the event loop; returns when it ends.
int runGraphical(int argc, char** argv);
// Builds the status menu without showing anything and prints one line per item.
int runMenuMode(int argc, char** argv);

} // namespace kv
