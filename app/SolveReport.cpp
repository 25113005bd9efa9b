/*
 * Takes a page's state after a solve into a SolveRecord and writes that record as a single HTML
 * document. recordSolve walks inputs in a fixed order: edits and drop-downs, then check boxes,
 * then radio groups. One running index pairs each item with its link name and caption.
 * renderSolveReport passes every record text through html() and embeds each plot as a base64 PNG
 * data address.
 */
#include "app/SolveReport.h"

#include <ctime>
#include <fstream>
#include <memory>

#include "app/CaseInputs.h"
#include "app/WDiagramU.h"
#include "framework/render/MarkupText.h"
#include "platform/Picture.h"
#include "platform/Sha256.h"
#include "platform/UrlCoding.h"

namespace orv {

namespace {

// Only '/' counts as a separator: "a/b/c.dly" gives "c.dly", and a path without a slash comes back
// whole.
std::string fileNameOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// localtime_r fills a caller-owned tm. The 19 characters of the format and the terminator fit in
// the 32-byte buffer.
std::string localNow() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  ::localtime_r(&now, &local);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
  return text;
}

// Text of the layout, the visitor or the solver inside an element.
std::string html(std::string_view text) { return TextToHTML(text); }

// In print, the .noprint paragraph holding the Print button is hidden. Table rows, figures and
// memo blocks are kept from splitting across pages.
constexpr std::string_view kStyle =
    "body{font-family:'Liberation Sans',Arial,sans-serif;font-size:10.5pt;color:#000;"
    "margin:12mm auto;max-width:180mm}"
    "h1{font-size:15pt;margin:0 0 2mm}h2{font-size:12pt;margin:6mm 0 2mm;"
    "border-bottom:1px solid #888}"
    "p.sub{margin:0 0 1mm}"
    "table{border-collapse:collapse;width:100%}"
    "th,td{border:1px solid #aaa;padding:1mm 2mm;text-align:left;vertical-align:top}"
    "td.num{text-align:right;font-variant-numeric:tabular-nums}"
    "tr,figure,pre{break-inside:avoid;page-break-inside:avoid}"
    "figure{margin:2mm 0;display:inline-block}figcaption{font-size:9pt}"
    "pre{white-space:pre-wrap;font-family:inherit;margin:0}"
    "code{font-size:8.5pt;word-break:break-all}"
    "@page{size:auto;margin:15mm}"
    "@media print{body{margin:0;max-width:none}.noprint{display:none}}";

}  // namespace

SolveRecord recordSolve(const TORVServerForm& page) {
  SolveRecord r;
  r.headers = {page.Header1->Caption(), page.Header2->Caption(), page.Header3->Caption(),
               page.Header4->Caption()};
  // Each input by the name a link gives it, with the caption and units the page shows.
  const std::vector<std::string> names = namedInputNames(page);
  const std::vector<ItemLabel> labels = namedInputLabels(page);
  // k runs on through all three input loops. The names and labels vectors must list one entry per
  // edit or drop-down, check box and radio group, in exactly this order, or captions shift or the
  // index runs past the end.
  std::size_t k = 0;
  for (const InputRec& rec : page.InputList) {
    SolveRecord::Input in{names[k], labels[k].caption, {}, rec->Units, {}, {}};
    ++k;
    // Only a text edit of a numeric item gets bounds. A drop-down with ItemIndex -1 (no selection)
    // keeps an empty value.
    if (rec.aIWInput != nullptr) {
      in.value = rec.aIWInput->Text();
      if (!isStringInput(*rec.item)) {
        in.lower = AutoSVAL(rec->Lower, rec->Format);
        in.upper = AutoSVAL(rec->Upper, rec->Format);
      }
    } else if (rec.aIWComboBox != nullptr && rec.aIWComboBox->ItemIndex() >= 0) {
      in.value = rec.aIWComboBox->ItemText(static_cast<std::size_t>(rec.aIWComboBox->ItemIndex()));
    }
    r.inputs.push_back(std::move(in));
  }
  for (const TIWCheckBox* box : page.CheckBoxList) {
    r.inputs.push_back({names[k], labels[k].caption, box->Checked() ? "yes" : "no", {}, {}, {}});
    ++k;
  }
  for (const RadioGroupRec& group : page.RadioGroupList) {
    const int index = group.aIWRadio->ItemIndex();
    const StringList& items = group.aIWRadio->Items();
    // A negative or out-of-range index, such as -1 for no choice, records an empty string instead
    // of reading past Items().
    std::string chosen = index >= 0 && static_cast<std::size_t>(index) < items.size()
                             ? items[static_cast<std::size_t>(index)]
                             : std::string();
    r.inputs.push_back({names[k], labels[k].caption, std::move(chosen), {}, {}, {}});
    ++k;
  }
  // outLabels is indexed in step with OutputList, so both must have the same length and order.
  const std::vector<ItemLabel> outLabels = outputLabels(page);
  for (std::size_t o = 0; o < page.OutputList.size(); ++o) {
    const OutputValue out = shownOutput(page.OutputList[o]);
    r.outputs.push_back(
        {out.name, outLabels[o].caption, out.text, out.isText ? std::string() : out.units});
  }
  for (const PlotInfoRec& plot : page.PlotList) {
    const Picture& picture = plot.theImage->Picture();
    // Plots without a picture are left out, so r.plots can be shorter than PlotList.
    if (picture.Empty()) continue;
    r.plots.push_back({plotName(plot), plot.theImage->Width(), plot.theImage->Height(), picture});
  }
  for (const TIWMemo* memo : page.MemoList) {
    std::string text;
    // Each line ends in LF, so a memo with no lines yields an empty string, which the report then
    // skips.
    for (const std::string& line : memo->Lines()) text += line + "\n";
    r.memos.push_back(std::move(text));
  }
  r.solvedAt = localNow();
  r.layoutFile = fileNameOf(page.DLYFile);
  r.layoutSha256 = fileSha256Remembered(page.DLYFile);
  r.solverFile = page.ORVName;
  // ORVName is a bare file name, so its hash is read through MainDir. The layout path in DLYFile
  // already includes the folder.
  r.solverSha256 = fileSha256Remembered(page.MainDir + page.ORVName);
  r.runId = page.LastRunId;
  return r;
}

std::string renderSolveReport(const SolveRecord& r, const std::string& serverAddress) {
  // headers[1] becomes the title when present and non-empty, otherwise "Report". headers[0] goes
  // to the Server version row at the end, and headers[2] onward become subtitle lines.
  std::string title = r.headers.size() > 1 && !r.headers[1].empty() ? r.headers[1] : "Report";
  std::string out;
  out += "<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n<title>" + html(title) +
         "</title>\n<style>" + std::string(kStyle) + "</style>\n</head>\n<body>\n";
  out +=
      "<p class=\"noprint\"><button type=\"button\" "
      "onclick=\"window.print()\">Print</button></p>\n";
  out += "<h1>" + html(title) + "</h1>\n";
  for (std::size_t i = 2; i < r.headers.size(); ++i) {
    if (!r.headers[i].empty()) out += "<p class=\"sub\">" + html(r.headers[i]) + "</p>\n";
  }

  out +=
      "<h2>Inputs</h2>\n<table>\n<tr><th>Input</th><th>Caption</th><th>Value</th><th>Units</th>"
      "<th>Lower bound</th><th>Upper bound</th></tr>\n";
  for (const SolveRecord::Input& in : r.inputs) {
    out += "<tr><td>" + html(in.name) + "</td><td>" + html(in.caption) + "</td><td class=\"num\">" +
           html(in.value) + "</td><td>" + html(in.units) + "</td><td class=\"num\">" +
           html(in.lower) + "</td><td class=\"num\">" + html(in.upper) + "</td></tr>\n";
  }
  out += "</table>\n";

  out +=
      "<h2>Results</h2>\n<table>\n<tr><th>Output</th><th>Caption</th><th>Value</th>"
      "<th>Units</th></tr>\n";
  for (const SolveRecord::Output& o : r.outputs) {
    out += "<tr><td>" + html(o.name) + "</td><td>" + html(o.caption) + "</td><td class=\"num\">" +
           html(o.value) + "</td><td>" + html(o.units) + "</td></tr>\n";
  }
  out += "</table>\n";

  if (!r.plots.empty()) {
    out += "<h2>Plots</h2>\n";
    for (const SolveRecord::Plot& p : r.plots) {
      // The PNG is encoded here, once per report, not at solve time.
      const std::vector<std::uint8_t> png = p.picture.SaveAs(PictureFormat::Png);
      const std::string data(reinterpret_cast<const char*>(png.data()), png.size());
      // The alt attribute uses attribute-literal escaping because it sits inside double quotes.
      // The caption uses element escaping.
      out += "<figure><img src=\"data:image/png;base64," + base64Encode(data) + "\" width=\"" +
             std::to_string(p.width) + "\" height=\"" + std::to_string(p.height) + "\" alt=\"" +
             TextToHTMLStringLiteral(p.name) + "\"><figcaption>" + html(p.name) +
             "</figcaption></figure>\n";
    }
  }
  // The Notes heading appears only when at least one memo has text.
  bool anyMemo = false;
  for (const std::string& memo : r.memos) anyMemo = anyMemo || !memo.empty();
  if (anyMemo) {
    out += "<h2>Notes</h2>\n";
    for (const std::string& memo : r.memos) {
      if (!memo.empty()) out += "<pre>" + html(memo) + "</pre>\n";
    }
  }

  out += "<h2>Calculation</h2>\n<table>\n";
  out += "<tr><th>Solved</th><td>" + html(r.solvedAt) + "</td></tr>\n";
  // The key to the run's line in the server's audit trail ("ORVWS -AUDIT=<run id>").
  if (!r.runId.empty())
    out += "<tr><th>Run id</th><td><code>" + html(r.runId) + "</code></td></tr>\n";
  // serverAddress is escaped like every other text, though the caller supplies it.
  out += "<tr><th>Server</th><td>" + html(serverAddress) + "</td></tr>\n";
  out += "<tr><th>Layout file</th><td>" + html(r.layoutFile) + "<br>SHA-256 <code>" +
         html(r.layoutSha256) + "</code></td></tr>\n";
  out += "<tr><th>Solver program</th><td>" + html(r.solverFile) + "<br>SHA-256 <code>" +
         html(r.solverSha256) + "</code></td></tr>\n";
  // With an empty headers vector, the Server version row is omitted rather than indexing past the
  // end.
  if (!r.headers.empty())
    out += "<tr><th>Server version</th><td>" + html(r.headers[0]) + "</td></tr>\n";
  out += "</table>\n</body>\n</html>\n";
  return out;
}

}  // namespace orv
