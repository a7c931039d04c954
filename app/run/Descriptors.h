#pragma once

// Whether the process can open `count` more files now (on Windows, which sets no
// such limit, always). A run needs a few at once: the output folder, a folder being
// listed, and a source with its output.
bool descriptorsToSpare(unsigned count);
