/* A test harness library as the engine main looks for it: "qxHarness.dll"
 * beside the program, exporting TestHook. It hands the engine the command
 * line and the window that the test put in the environment, and notes that
 * it was called. */
#include <stdio.h>
#include <stdlib.h>

static char gLine[4096];

void* TestHook(const char** commandLine) {
  const char* replacement = getenv("QX_TEST_HARNESS_LINE");
  const char* window = getenv("QX_TEST_HARNESS_WINDOW");
  const char* seen = getenv("QX_TEST_HARNESS_SEEN");
  if (seen != NULL) {
    FILE* file = fopen(seen, "w");
    if (file != NULL) {
      fputs(*commandLine, file);
      fclose(file);
    }
  }
  if (replacement != NULL) {
    snprintf(gLine, sizeof gLine, "%s", replacement);
    *commandLine = gLine;
  }
  return window != NULL ? (void*)strtoul(window, NULL, 16) : NULL;
}
