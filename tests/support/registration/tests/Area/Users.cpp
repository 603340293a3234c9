// Read for its cases by the registration check; never compiled.
TEST(UsingA, TheServer) {}
TEST(UsingB, TheServer) {}
