#pragma once

class FileList;
class Platform;
class SetList;

// "Load Sample/Example Files": appends every file directly in the "Samples" folder beside
// the executable, offers to open that folder in the file manager, and appends the sample
// set "a" to "b" whatever the answer. A missing or empty folder is no error.
void loadSampleFiles(Platform& platform, FileList& files, SetList& sets);
