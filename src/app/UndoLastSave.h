#pragma once

class Platform;
class WindowPointer;

// "Undo Last Save..." and Ctrl+Z: asks "Restore the N files saved at TIME?" and, when the
// answer is Yes, puts back what the files held before the last save (itself a save that
// can be undone). Files changed since that save are named and left alone.
void undoLastSave(Platform& platform, WindowPointer& pointer);
