// The desktop program. The window and the user interface are not built yet: until they are, the
// program says so and exits with a failure status rather than pretending to start.
#include <cstdio>

int main() {
  std::fputs(
      "Ombrisk Dozev: the desktop window is not part of this build yet.\n"
      "The engine libraries are built and tested by ./test.sh.\n",
      stderr);
  return 1;
}
