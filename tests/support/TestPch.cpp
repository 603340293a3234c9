// Holds the test programs' precompiled header.
