// The unit that owns the test files' precompiled header (QUORVEL_TEST_PCH): nothing of its own.
