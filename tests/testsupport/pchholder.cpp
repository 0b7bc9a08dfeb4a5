// Compiles the tests' precompiled header once for every test executable.
