// showInfoOnly: the Show Info Only command: the analysis and its report, nothing written.
#pragma once

namespace kelvaro {

class Host;

void showInfoOnly(Host& host);

}  // namespace kelvaro
