#pragma once

// Starts the program: checks for a display, creates the application and its main window,
// and runs the event loop until the main window closes.
int runTallowmere(int argc, char* argv[]);
