#pragma once

class FileList;
class Platform;

// The file list's filters. The first two ask for patterns, separated by ";", as a .gitignore
// file holds them ("*.h; build/; **/test_*.py"), each read relative to the folder its file was
// added from (or to its own folder, for a file added on its own); the third leaves out what
// Git ignores. Each says how many files it took out of the list, which keeps its order.
void keepOnlyFilesMatching(Platform& platform, FileList& list);
void leaveOutFilesMatching(Platform& platform, FileList& list);
void leaveOutFilesGitIgnores(Platform& platform, FileList& list);
