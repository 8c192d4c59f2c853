#pragma once

// The console's two workspaces, in the order the switcher shows them.
enum class StudioWorkspace { Live, Advance };
