// The target that compiles the test executables' shared precompiled header
// needs a source of its own.
