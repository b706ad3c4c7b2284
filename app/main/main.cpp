// Process entry: hands the command line to the game's start-up.
#include <cstdio>

int main(int argc, char** argv) {
  std::puts("tyrovast");
  return 0;
}
