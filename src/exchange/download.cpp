// PLACEHOLDER: not built yet; the handlers below do nothing until their issue lands.
#include "app/mainf.h"

namespace kelvane {

void Tmainf::DownloadJibunDetail(const std::string& code) { }
void Tmainf::DownloadRoadDetail(const std::string& code) { }

}  // namespace kelvane
