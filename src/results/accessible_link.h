// Screen readers meet the link labels as links: role Link, the caption as name, the
// address as description, and a press action that opens it.
#pragma once

namespace vellinor {

// Registers the link labels' accessible interface with Qt; once is enough, more is harmless.
void installAccessibleLinks();

} // namespace vellinor
