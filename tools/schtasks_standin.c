/* A stand-in for schtasks.exe, for the Windows zip check only (never
   shipped): prints each argument it receives, as the C runtime parsed its
   command line, one per line between brackets, and schedules nothing. */
#include <stdio.h>

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) printf("[%s]\n", argv[i]);
  return 0;
}
