// The unit that owns the libraries' precompiled header (QUORVEL_LIBRARY_PCH): nothing of its own.
