#include "host/run.h"

int main() {
  host::run();
  return 0;
}
