// Read for its cases by the registration check; never compiled.
TEST(SoundA, PlaysOnItsServer) {}
TEST(SoundB, PlaysOnItsServer) {}
