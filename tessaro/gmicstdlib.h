#pragma once

// Decompresses G'MIC's standard command library once, so that the first command later does not
// pay for it. Failures are logged ("GMIC error"); safe to call again.
void decompressGmicStdlib();
