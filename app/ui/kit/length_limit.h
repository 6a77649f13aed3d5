#pragma once

#include "utils/text_limit.h"

class QLineEdit;

namespace quenli::ui::kit {

/// Keeps the text of `edit` within `limit`, counted in characters as the
/// user sees them: what is typed, pasted or set beyond it is cut between
/// characters (`utils::keptWithinLimit`).
void limitLength(QLineEdit *edit, utils::TextLimit limit);

} // namespace quenli::ui::kit
