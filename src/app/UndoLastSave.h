#pragma once

class Platform;
class WindowPointer;

// "Undo Last Save..." and Ctrl+Z: asks "Restore the N files saved at TIME?" and, when the
// answer is Yes, puts back what the files held before that save (itself a save that redo
// can take back). Each undo steps one save further back, as far as the history reaches.
// Files changed since that save are named and left alone.
void undoLastSave(Platform& platform, WindowPointer& pointer);

// "Redo Last Undo...", Ctrl+Shift+Z and Ctrl+Y: takes the last undo back, when no save came
// after it, asking "Put back what the undo at TIME took from N files?" first.
void redoLastUndo(Platform& platform, WindowPointer& pointer);
