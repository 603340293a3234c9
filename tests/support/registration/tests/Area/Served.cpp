// Read for its cases by the registration check; never compiled.
TEST(Watching, TheWholeServer) {}
TEST(Timed, AgainstTheClock) {}
TEST(TimedToo, AgainstTheClock) {}
