/*
 * Keeps one map from form type to view factory for the whole process; a lookup never adds an
 * entry.
 */
#include "app/view/modal_views.h"

#include <unordered_map>

namespace kelvane {

namespace {

std::unordered_map<std::type_index, ModalViewFactory>& Registry() {
  static std::unordered_map<std::type_index, ModalViewFactory> registry;
  return registry;
}

}  // namespace

void RegisterModalView(std::type_index form_type, ModalViewFactory factory) {
  Registry()[form_type] = std::move(factory);
}

const ModalViewFactory* FindModalView(std::type_index form_type) {
  const auto found = Registry().find(form_type);
  // Points into the map; registering other types later leaves it valid.
  return found == Registry().end() ? nullptr : &found->second;
}

}  // namespace kelvane
