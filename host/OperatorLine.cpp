/*
 * Writes operator lines to the application log file and to standard error. The journal's priority
 * prefix is added only when descriptor 2 is the stream JOURNAL_STREAM names.
 */
#include "host/OperatorLine.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "host/Messages.h"
#include "platform/LogFile.h"

namespace orv {

bool stderrIsJournal() {
  const char* value = std::getenv("JOURNAL_STREAM");
  if (value == nullptr) return false;
  unsigned long long dev = 0, ino = 0;
  char tail = 0;
  // Exactly two fields must match: "8:1234" passes, while trailing text such as "8:1234x" fills
  // the %c and makes the count 3.
  if (std::sscanf(value, "%llu:%llu%c", &dev, &ino, &tail) != 2) return false;
  struct stat st {};
  if (::fstat(STDERR_FILENO, &st) != 0) return false;
  return static_cast<unsigned long long>(st.st_dev) == dev &&
         static_cast<unsigned long long>(st.st_ino) == ino;
}

void stderrLine(LinePriority priority, std::string_view text) {
  std::string line;
  if (stderrIsJournal()) {
    line += '<';
    // Error (3) gives "<3>"; each priority is a single digit.
    line += static_cast<char>('0' + static_cast<int>(priority));
    line += '>';
  }
  for (char c : text) line += (c == '\r' || c == '\n') ? ' ' : c;  // one entry, one line
  line += '\n';
  std::size_t done = 0;
  while (done < line.size()) {
    const ssize_t n = ::write(STDERR_FILENO, line.data() + done, line.size() - done);
    // An interrupted write is retried, and a partial one continues from where it stopped.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // nowhere to write: the log file still has the line
    done += static_cast<std::size_t>(n);
  }
}

void operatorLine(LinePriority priority, const std::string& text) {
  LogFileAppend(text, std::string(msg::kLogExtension));
  stderrLine(priority, text);
}

}  // namespace orv
