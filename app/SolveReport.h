#pragma once
// The report of a successful solve: what a printed case needs to be traced to the exact
// calculation. SolveRecord is taken from the page right after its solve cycle succeeded
// (the inputs as typed, the outputs as shown, the plot pictures, the memo texts, the
// time, and the SHA-256 of the layout file and of the solver program);
// renderSolveReport turns it into a print-ready HTML document (A4 or Letter, whatever
// the printer takes), every text of the layout, the visitor or the solver escaped for
// where it lands.
//
// A record is a value owned by its page; both functions are pure apart from reading
// the two files for their hashes (read again only when a file changed).
#include <cstdint>
#include <string>
#include <vector>

#include "platform/Picture.h"

namespace orv {

class TORVServerForm;

struct SolveRecord {
  struct Input {
    std::string name;     // as links and the machine interface name it
    std::string caption;  // as the page shows it; empty when it has none
    std::string value;    // as typed; a drop-down's or radio group's chosen text; yes / no
    std::string units;
    std::string lower;  // printed in the item's format; empty for text and choices
    std::string upper;
  };
  struct Output {
    std::string name;
    std::string caption;
    std::string value;  // as the solver formatted it
    std::string units;
  };
  struct Plot {
    std::string name;
    int width = 0;
    int height = 0;
    Picture picture;  // shares the shown picture's bytes; made a PNG when the report is
                      // written, not at every solve
  };
  std::vector<std::string> headers;  // the four header lines
  std::vector<Input> inputs;
  std::vector<Output> outputs;
  std::vector<Plot> plots;
  std::vector<std::string> memos;  // each memo's text, lines joined by LF
  std::string solvedAt;            // local date and time, "2026-12-13 06:10:00"
  std::string layoutFile;          // file names without folder
  std::string layoutSha256;        // 64 lower-case hexadecimal digits; empty if unreadable
  std::string solverFile;
  std::string solverSha256;
  std::string runId;  // the solve's line in the audit trail; empty when none is kept
};

// The record of the page as its last solve left it.
SolveRecord recordSolve(const TORVServerForm& page);

// The report document; `serverAddress`: where the page was served from
// ("http://host:port").
std::string renderSolveReport(const SolveRecord& record, const std::string& serverAddress);

}  // namespace orv
