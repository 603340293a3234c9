// Read for its cases by the registration check; never compiled.
TEST(Arithmetic, WithoutAService) {}
