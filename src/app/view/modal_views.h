// Which Qt dialog shows which core dialog form. QtUi::ShowModal looks the
// form's dynamic type up here, so the core never names a Qt class: each
// dialog's view registers a factory once at start (RegisterDialogViews).
#pragma once

#include <QDialog>
#include <QWidget>
#include <functional>
#include <memory>
#include <typeindex>

#include "common/form.h"

namespace kelvane {

using ModalViewFactory = std::function<std::unique_ptr<QDialog>(Form& form, QWidget* parent)>;

// Registers (or replaces) the view of one form type.
void RegisterModalView(std::type_index form_type, ModalViewFactory factory);
// The factory of a form type; nullptr when none was registered.
const ModalViewFactory* FindModalView(std::type_index form_type);

// Registers the views of every dialog of the program (register_dialogs.cpp).
void RegisterDialogViews();

}  // namespace kelvane
