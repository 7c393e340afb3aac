#pragma once

#include "engine/FileResult.h"

// Writes one result into its file, in the file's own encoding and atomically. Throws
// Failure, writing nothing, when the new text has characters the encoding cannot hold or
// when the file's bytes changed on disk since the run read them or it was deleted. A file
// that already holds the new text, a text the run left as it was and a binary file are
// left alone. After a save the saved bytes are the file's reference, so
// saving again works.
void saveResult(FileResult& result);
