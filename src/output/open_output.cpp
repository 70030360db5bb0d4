/*
 * Opens a writer's file or ends the run.
 */
#include "output/open_output.h"

#include <string>

#include "base/printable_name.h"
#include "base/run_end.h"

void openOutput(OutputFile& file, const char* path, std::string_view formatWord) {
  const std::string word(formatWord);
  if (!file.open(path, "can not write " + word + " file.\n")) {
    // Set before failRun ends the run; openError() is the errno saved before open() cleaned up.
    setFailureReason(failureReasonFor(printableOutputName(path), file.openError()));
    failRun("can not create " + word + " file.\n");
  }
}
