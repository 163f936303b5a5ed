#include "platform/default_root.h"

namespace kelvane {

std::filesystem::path SystemDefaultRoot() { return std::filesystem::path(L"C:\\Toran"); }

}  // namespace kelvane
