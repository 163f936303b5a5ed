// The command handlers, one group per file. Each receives a form whose `key1` and `key2`
// have been checked and answers a reply or throws nothing but std::exception.
#pragma once

#include <variant>

#include "envelope.h"

namespace kelvane::office {

using Answer = std::variant<Reply, Refusal>;

// Sign-in (handlers_signin.cpp).
Answer HandleCompanyLoad(OfficeContext& context, const Form& form);
Answer HandleAdminLogin(OfficeContext& context, const Form& form);

// Base DB fetch and save (handlers_exchange.cpp).
Answer HandleZoneAddressList(OfficeContext& context, const Form& form);
Answer HandleKelvaneList(OfficeContext& context, const Form& form);
Answer HandleZoneAddressSave(OfficeContext& context, const Form& form);
Answer HandleZoneDetailSave(OfficeContext& context, const Form& form);
Answer HandleKelvaneSave(OfficeContext& context, const Form& form);

// Address database: catalogue and zone lists (handlers_lookup.cpp).
Answer HandleGugunList(OfficeContext& context, const Form& form);
Answer HandleAddressList(OfficeContext& context, const Form& form);

// Auto-added address registration (handlers_autoadd.cpp).
Answer HandleZoneMasterList(OfficeContext& context, const Form& form);
Answer HandleZoneDetailList(OfficeContext& context, const Form& form);
Answer HandleJibunChangeList(OfficeContext& context, const Form& form);
Answer HandleJibunChangeSave(OfficeContext& context, const Form& form);
Answer HandleJibunChangeDel(OfficeContext& context, const Form& form);

// The account named by a form field (trimmed, lower case), or the refusal for an
// unknown one.
std::variant<Account, Refusal> AccountOf(OfficeContext& context, const Form& form,
                                         const char* field);

}  // namespace kelvane::office
