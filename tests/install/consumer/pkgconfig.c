/* Built with nothing but `pkg-config --cflags --libs tovek2`. */
#include <stdio.h>

#include "tov.h"

int main(void) {
  printf("%s\n", toveGetLibVersion()->nameText);
  return toveGetLibVersion()->cpuCode[0] == 'k' ? 0 : 1;
}
