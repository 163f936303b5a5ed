// Showing a lot-number zone's details from the table, shared by the zone click
// and the reload after a save.
#pragma once

#include <string>

namespace kelvane {

class Tmainf;

// Resets grd_jibun_detail and fills it with the JIBUN rows whose PART is
// `part`. False when the zone has no rows or the query failed (logged); the
// grid is then left empty.
bool ShowJibunDetails(Tmainf& form, const std::string& part);

}  // namespace kelvane
