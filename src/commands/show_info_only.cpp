// showInfoOnly: load, replace the log, analyse, close the WAV file, show.
#include "commands/show_info_only.h"

#include "commands/host.h"
#include "commands/input_analysis.h"

namespace kelvaro {

void showInfoOnly(Host& host) {
  host.loadFormValues();  // a refused frame rate is already reported; go on
  host.formValues().m_log = u"Showing Info...\r\n";
  std::optional<InputAnalysis> analysis = analyseInputs(host, AnalysisVariant::kShowInfoOnly);
  if (!analysis) return;
  analysis->wav.close();
  host.showFormValues();
}

}  // namespace kelvaro
