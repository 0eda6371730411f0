// The unit that builds the tests' precompiled header (src/testing/CMakeLists.txt);
// it has no code of its own.
