// PLACEHOLDER: not built yet; the handlers below do nothing until their issue lands.
#include "app/mainf.h"

namespace kelvane {

void Tmainf::FormShow() { }
void Tmainf::FormActivate() { }
void Tmainf::WebUpdate1Status(const std::string& text, int status, int error_code) { }
void Tmainf::WebUpdate1Success() { }
void Tmainf::WebUpdate1FileProgress(const std::string& file, std::int64_t received, std::int64_t size) { }
bool Tmainf::WebUpdate1AppRestart() { return true; }
void Tmainf::WebUpdate1AppDoClose() { }

}  // namespace kelvane
