// createVideo: the Create Video command, from the dialog's values to a
// complete .p2v file.
#pragma once

#include <string>

namespace kelvaro {

class Host;

inline constexpr char16_t kP2vSaveFilter[] = u"P2 Video File (*.p2v)|*.p2v|All Files (*.*)|*.*||";
inline constexpr char16_t kP2vDefaultExtension[] = u"p2v";
inline constexpr char16_t kP2vInitialName[] = u"Output";

void createVideo(Host& host);

}  // namespace kelvaro
